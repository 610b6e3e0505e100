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

static inline char16_t foldUnit(char16_t c)
{
    if (c < 128)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

static QString folded(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = QChar(foldUnit(c.unicode()));
    return r;
}

// One character of `s` from `i`: a surrogate pair counts as one, a lone surrogate (a byte
// of a name that is not UTF-8) as one.
static inline qsizetype charLength(const QString &s, qsizetype i)
{
    return QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() &&
                   QChar::isLowSurrogate(s[i + 1].unicode())
               ? 2
               : 1;
}

// Glob match of `name` against the folded `pattern`, backtracking to the last '*' only.
static bool globMatch(const QString &name, QStringView pattern)
{
    const qsizetype ln = name.size(), lp = pattern.size();
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < ln) {
        if (p < lp && pattern[p] == QLatin1Char('*')) {
            starP = ++p;
            starN = n;
        } else if (p < lp && pattern[p] == QLatin1Char('?')) {
            n += charLength(name, n);
            ++p;
        } else if (p < lp && pattern[p].unicode() == foldUnit(name[n].unicode())) {
            ++n;
            ++p;
        } else if (starP >= 0) {
            starN += charLength(name, starN);
            n = starN;
            p = starP;
        } else {
            return false;
        }
    }
    while (p < lp && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == lp;
}

FileSpec::FileSpec(const QString &spec) : m_folded(folded(spec))
{
    m_optionalExtension = m_folded.endsWith(QLatin1String(".*"));
}

bool FileSpec::matches(const QString &name) const
{
    if (globMatch(name, m_folded))
        return true;
    return m_optionalExtension && globMatch(name, QStringView(m_folded).chopped(2));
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
