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

static inline char16_t upperAscii(char16_t c)
{
    return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c;
}

static QString upperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = QChar(upperAscii(c.unicode()));
    return r;
}

// WildcardMatch over the units of `name` (UTF-16 units, or the bytes of an ASCII name, which
// are the same units), against the pattern `P` already upper-cased. 0-based translation of
// the 1-based algorithm; positions p and n index P and the name.
template <typename Unit> static bool wildcardMatch(const Unit *name, qsizetype ln, QStringView P)
{
    auto N = [name](qsizetype i) { return upperAscii(char16_t(name[i])); };
    const qsizetype lp = P.size();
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
        const char16_t pc = P[p].unicode();
        if (pc == u'?') {
            advance();
        } else if (pc != u'*') {
            if (pc != N(n))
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
                while (m < ln && N(m) != P[p].unicode())
                    ++m;
                if (m >= ln)
                    return result;
                qsizetype k = 0;
                while (k < runLen && m + k < ln && N(m + k) == P[p + k].unicode())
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

bool WildcardMatch(const QString &name, const QString &pattern)
{
    return wildcardMatch(QStringView(name).utf16(), name.size(), upperAscii(pattern));
}

WildcardMask::WildcardMask(const QString &pattern) : m_upper(upperAscii(pattern)) {}

bool WildcardMask::matches(QStringView name) const
{
    return wildcardMatch(name.utf16(), name.size(), m_upper);
}

bool WildcardMask::matchesAscii(const char *name, qsizetype length) const
{
    return wildcardMatch(reinterpret_cast<const unsigned char *>(name), length, m_upper);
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
static inline qsizetype charLength(const char16_t *s, qsizetype size, qsizetype i)
{
    return QChar::isHighSurrogate(s[i]) && i + 1 < size && QChar::isLowSurrogate(s[i + 1]) ? 2 : 1;
}

static inline qsizetype charLength(const unsigned char *, qsizetype, qsizetype)
{
    return 1; // ASCII: a byte is a character
}

// Glob match of `name` (UTF-16 units, or the bytes of an ASCII name) against the folded
// `pattern`, backtracking to the last '*' only.
template <typename Unit> static bool globMatch(const Unit *name, qsizetype ln, QStringView pattern)
{
    const qsizetype lp = pattern.size();
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < ln) {
        if (p < lp && pattern[p] == QLatin1Char('*')) {
            starP = ++p;
            starN = n;
        } else if (p < lp && pattern[p] == QLatin1Char('?')) {
            n += charLength(name, ln, n);
            ++p;
        } else if (p < lp && pattern[p].unicode() == foldUnit(char16_t(name[n]))) {
            ++n;
            ++p;
        } else if (starP >= 0) {
            starN += charLength(name, ln, starN);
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

// Whether `pattern` is "*" and a literal (no '*' or '?'): it then takes exactly the names
// ending in that literal, a plain suffix test. Returns the literal's length, or -1. A literal
// starting with a low surrogate is left to the glob, which never starts inside a pair.
static qsizetype starSuffix(QStringView pattern)
{
    if (pattern.size() < 2 || pattern[0] != QLatin1Char('*') || pattern[1].isLowSurrogate())
        return -1;
    for (qsizetype i = 1; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('*') || pattern[i] == QLatin1Char('?'))
            return -1;
    return pattern.size() - 1;
}

template <typename Unit> static bool endsWithFolded(const Unit *name, qsizetype ln, QStringView suffix)
{
    const qsizetype ls = suffix.size();
    if (ls > ln)
        return false;
    for (qsizetype i = 0; i < ls; ++i)
        if (suffix[i].unicode() != foldUnit(char16_t(name[ln - ls + i])))
            return false;
    return true;
}

FileSpec::FileSpec(const QString &spec) : m_folded(folded(spec))
{
    m_optionalExtension = m_folded.endsWith(QLatin1String(".*"));
    m_suffix = starSuffix(m_folded);
}

template <typename Unit> bool FileSpec::match(const Unit *name, qsizetype length) const
{
    if (m_suffix >= 0)
        return endsWithFolded(name, length, QStringView(m_folded).last(m_suffix));
    if (globMatch(name, length, m_folded))
        return true;
    return m_optionalExtension && globMatch(name, length, QStringView(m_folded).chopped(2));
}

bool FileSpec::matches(const QString &name) const
{
    return match(QStringView(name).utf16(), name.size());
}

bool FileSpec::matchesAscii(const char *name, qsizetype length) const
{
    return match(reinterpret_cast<const unsigned char *>(name), length);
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
