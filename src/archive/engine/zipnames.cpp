/*
 * Reads the names and sizes stored in an archive's entries as text and checks names before they
 * are written out, using only Qt and the path codec. Names are decoded by the entry's flag and
 * host, then split only at "/"; unsafeNameReason and linkStaysInside judge names and link targets
 * lexically, without looking at the disk.
 */
#include "archive/engine/zipnames.h"

#include "core/fs/pathcodec.h"

#include <QStringList>
#include <cmath>

namespace archive {

namespace {

// CP437 0x80..0xFF.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

} // namespace

bool isDosHost(int opsys)
{
    return opsys == 0 || opsys == 6 || opsys == 10 || opsys == 14;
}

// Bytes below 0x80 keep their value; the rest index the table at b - 0x80, so the text has exactly
// as many characters as the input has bytes.
QString cp437ToText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b < 0x80 ? QChar(b) : QChar(kCp437High[b - 0x80]));
    }
    return text;
}

// The UTF-8 flag wins over the host for decoding, but the "\" to "/" turn depends only on the
// host, so a flagged name from a DOS-family host is converted too.
QString decodeStoredName(const QByteArray &raw, bool utf8Flag, int opsys)
{
    QString name;
    if (utf8Flag)
        name = core::decodePath(raw); // valid UTF-8 reads as text; a bad byte keeps its value
    else if (isDosHost(opsys))
        name = cp437ToText(raw);
    else
        name = core::decodePath(raw);
    if (isDosHost(opsys))
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// With no "/" lastIndexOf gives -1, so the whole name comes back; "a/b/c.txt" gives "c.txt", and a
// folder entry "dir/" gives "".
QString namePart(const QString &stored)
{
    return stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
}

// Same split as namePart: "a/b/c.txt" gives "a/b/", a name without "/" gives "".
QString folderPart(const QString &stored)
{
    return stored.left(stored.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ratioText(qint64 original, qint64 compressed)
{
    if (original == 0)
        return QStringLiteral("0% ");
    // O 8 and C 3 give 62.5, shown as "62% "; C 5 gives 37.5, "38% ". A compressed size above the
    // original gives a negative figure, "-50% " for 100 and 150.
    const double r = (1.0 - double(compressed) / double(original)) * 100.0;
    // nearbyint rounds halves to even in the default rounding mode.
    return QString::number(qint64(std::nearbyint(r))) + QStringLiteral("% ");
}

QString unsafeNameReason(const QString &stored)
{
    if (stored.startsWith(QLatin1Char('/')) || stored.startsWith(QLatin1Char('\\')))
        return QStringLiteral("its name is an absolute path");
    if (stored.size() >= 2 && stored[1] == QLatin1Char(':') && stored[0].isLetter())
        return QStringLiteral("its name starts with a drive");
    // A component must equal ".." exactly: "a/../b" is refused, "a/..b" is not.
    const QStringList parts = stored.split(QLatin1Char('/'));
    for (const QString &p : parts) {
        if (p == QLatin1String(".."))
            return QStringLiteral("its name climbs out of the destination folder");
    }
    return {};
}

bool linkStaysInside(const QString &entryFolder, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    // Depth counts the real folders above the link: "a/./b/" counts 2, the root 0.
    int depth = 0;
    for (const QString &p : entryFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p != QLatin1String("."))
            ++depth;
    }
    // ".." only leads: after a name it could climb out of a link to "." or to a folder that
    // another link names, which a lexical count cannot see.
    bool named = false;
    // At "a/b/", "../../x" climbs to depth 0 and passes, "../../../x" reaches -1 and fails, and
    // "x/../y" fails because ".." follows a name.
    for (const QByteArray &p : target.split('/')) {
        if (p.isEmpty() || p == ".")
            continue;
        if (p == "..") {
            if (named || --depth < 0)
                return false;
        } else {
            named = true;
        }
    }
    return true;
}

} // namespace archive
