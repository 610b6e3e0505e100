#pragma once
// Small helpers shared by every subsystem.
#include <QString>
#include <QVariant>

namespace core {

// Button identifiers returned by AppMessageBox (the values callers compare with).
enum MessageResult { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

// Style flags of AppMessageBox: buttons in the low nibble, icon in the next.
enum MessageStyle {
    MbOk = 0x00,
    MbOkCancel = 0x01,
    MbYesNoCancel = 0x03,
    MbYesNo = 0x04,
    MbIconError = 0x10,
    MbIconQuestion = 0x20,
    MbIconWarning = 0x30,
    MbIconInformation = 0x40,
};

// The choice of one of two values; both are evaluated by the caller.
inline QVariant IIf(bool condition, const QVariant &a, const QVariant &b)
{
    return condition ? a : b;
}
inline QString IIf(bool condition, const QString &a, const QString &b)
{
    return condition ? a : b;
}
inline QString IIf(bool condition, const char *a, const char *b)
{
    return QString::fromUtf8(condition ? a : b);
}
inline int IIf(bool condition, int a, int b)
{
    return condition ? a : b;
}

// Appends the path separator "/" unless the path is empty or already ends in one.
QString AddBackslash(const QString &path);

// Left-to-right wildcard test without backtracking ('*' any run, '?' one character);
// only a-z are folded to upper case.
bool WildcardMatch(const QString &name, const QString &pattern);

// One WildcardMatch pattern prepared once for many names. matchesAscii takes a name's raw
// bytes when all of them are below 0x80 (the name's text has the same units then), so a
// listing can decide on a name before decoding it.
class WildcardMask
{
public:
    explicit WildcardMask(const QString &pattern);
    bool matches(QStringView name) const;
    bool matchesAscii(const char *name, qsizetype length) const;
    bool isEmpty() const { return m_upper.isEmpty(); }

private:
    QString m_upper;
};

// One include spec of a file list, matched as a file system's wildcard search does: '*'
// any run, '?' one character, every other character (also '[') stands for itself; case is
// folded. A spec ending in ".*" also takes names without that extension, so "*.*" takes
// every name and "readme.*" takes "readme". The list and its byte total both ask this.
class FileSpec
{
public:
    explicit FileSpec(const QString &spec);
    bool matches(const QString &name) const;
    // The same on a name's raw bytes, all below 0x80.
    bool matchesAscii(const char *name, qsizetype length) const;

private:
    template <typename Unit> bool match(const Unit *name, qsizetype length) const;
    QString m_folded;
    bool m_optionalExtension = false;
    qsizetype m_suffix = -1; // "*" and a literal of this length: a suffix test
};

// Total and free bytes of the volume holding `root` (free counts all free blocks,
// not only those available to the user). Both are 0 when the query fails.
void GetDiskSpace(const QString &root, double &total, double &free);

} // namespace core
