#include "core/text/utility.h"

#include "core/fs/pathcodec.h"

#include <sys/statvfs.h>

namespace core {

QString AddBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

static QString upperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

bool WildcardMatch(const QString &name, const QString &pattern)
{
    // 0-based translation of the 1-based algorithm; positions p and n index P and N.
    const QString P = upperAscii(pattern);
    const QString N = upperAscii(name);
    const qsizetype lp = P.size(), ln = N.size();
    bool result = false;
    qsizetype p = 0, n = 0;

    auto restIsStars = [&](qsizetype from) {
        for (qsizetype i = from; i < lp; ++i)
            if (P[i] != QLatin1Char('*'))
                return false;
        return true;
    };
    auto advance = [&]() {
        ++p;
        ++n;
        if (n >= ln && restIsStars(p))
            result = true;
    };

    while (p < lp && n < ln) {
        const QChar pc = P[p];
        if (pc == QLatin1Char('?')) {
            advance();
        } else if (pc != QLatin1Char('*')) {
            if (pc != N[n])
                return result;
            advance();
        } else {
            while (p < lp && (P[p] == QLatin1Char('*') || P[p] == QLatin1Char('?')))
                ++p;
            if (p >= lp) {
                result = true;
                advance();
                continue;
            }
            qsizetype runEnd = p;
            while (runEnd < lp && P[runEnd] != QLatin1Char('*') && P[runEnd] != QLatin1Char('?'))
                ++runEnd;
            const qsizetype runLen = runEnd - p;
            for (;;) {
                qsizetype m = n;
                while (m < ln && N[m] != P[p])
                    ++m;
                if (m >= ln)
                    return result;
                qsizetype k = 0;
                while (k < runLen && m + k < ln && N[m + k] == P[p + k])
                    ++k;
                if (k == runLen) {
                    n = m + runLen - 1;
                    p = p + runLen - 1;
                    advance();
                    break;
                }
                n = m + k;
                if (n >= ln)
                    return result;
            }
        }
    }
    return result;
}

void GetDiskSpace(const QString &root, double &total, double &free)
{
    total = 0;
    free = 0;
    struct statvfs st;
    if (root.isEmpty() || ::statvfs(encodePath(root).constData(), &st) != 0)
        return;
    total = double(st.f_blocks) * double(st.f_frsize);
    free = double(st.f_bfree) * double(st.f_frsize);
}

} // namespace core
