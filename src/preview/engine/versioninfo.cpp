#include "preview/engine/versioninfo.h"
#include "core/fs/regularfile.h"

#include <QFile>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace preview {

namespace {

// Limits that keep a damaged or hostile file from costing more than a real one could.
constexpr int MaxSections = 1024;       // the loader itself accepts 96
constexpr int MaxDirEntries = 4096;     // entries looked at per resource directory
constexpr qint64 MaxBlockBytes = 65535; // VS_VERSIONINFO states its length in 16 bits
constexpr quint32 RtVersion = 16;

quint16 le16(const QByteArray &b, qint64 off)
{
    return quint16(quint8(b[off]) | quint8(b[off + 1]) << 8);
}

quint32 le32(const QByteArray &b, qint64 off)
{
    return quint32(le16(b, off)) | quint32(le16(b, off + 2)) << 16;
}

// Random access to the image, so that a large program file is never read whole.
class Source
{
public:
    virtual ~Source() = default;
    // Reads exactly `len` bytes at `off`; false when the image is shorter or unreadable.
    virtual bool read(qint64 off, qint64 len, QByteArray &out) = 0;
    bool ioError = false;
};

class MemorySource : public Source
{
public:
    explicit MemorySource(const QByteArray &data) : m_data(data) {}
    bool read(qint64 off, qint64 len, QByteArray &out) override
    {
        if (off < 0 || len < 0 || off > m_data.size() || len > m_data.size() - off)
            return false;
        out = m_data.mid(off, len);
        return true;
    }

private:
    const QByteArray &m_data;
};

class FileSource : public Source
{
public:
    explicit FileSource(QFile &file) : m_file(file), m_size(file.size()) {}
    bool read(qint64 off, qint64 len, QByteArray &out) override
    {
        if (off < 0 || len < 0 || off > m_size || len > m_size - off)
            return false;
        if (!m_file.seek(off)) {
            ioError = true;
            return false;
        }
        out = m_file.read(len);
        if (out.size() == len)
            return true;
        // A short read below the size we saw means the file shrank (damage, not a read
        // error); a failed read is one.
        if (m_file.error() != QFileDevice::NoError)
            ioError = true;
        return false;
    }

private:
    QFile &m_file;
    qint64 m_size;
};

struct Section
{
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawSize;
    quint32 rawPointer;
};

// File offset of `len` bytes at relative virtual address `rva`, or -1 when they do not
// lie in the raw data of one section.
qint64 rvaToOffset(const std::vector<Section> &sections, quint32 rva, qint64 len)
{
    for (const Section &s : sections) {
        const qint64 span = s.virtualSize ? s.virtualSize : s.rawSize;
        if (rva < s.virtualAddress || qint64(rva) >= qint64(s.virtualAddress) + span)
            continue;
        const qint64 delta = qint64(rva) - s.virtualAddress;
        if (delta + len > qint64(s.rawSize))
            return -1;
        return qint64(s.rawPointer) + delta;
    }
    return -1;
}

struct DirEntry
{
    bool named;
    quint32 id;
    bool subdir;
    quint32 offset; // relative to the start of the resource tree
};

bool readDirectory(Source &src, const std::vector<Section> &sections, quint32 treeRva, quint32 dirOffset,
                   std::vector<DirEntry> &entries)
{
    entries.clear();
    const quint64 rva = quint64(treeRva) + dirOffset;
    if (rva > 0xFFFFFFFFu)
        return false;
    QByteArray head;
    qint64 off = rvaToOffset(sections, quint32(rva), 16);
    if (off < 0 || !src.read(off, 16, head))
        return false;
    int count = int(le16(head, 12)) + int(le16(head, 14));
    count = std::min(count, MaxDirEntries);
    if (count == 0)
        return true;
    QByteArray raw;
    off = rvaToOffset(sections, quint32(rva) + 16, qint64(count) * 8);
    if (off < 0 || !src.read(off, qint64(count) * 8, raw))
        return false;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const quint32 name = le32(raw, i * 8);
        const quint32 target = le32(raw, i * 8 + 4);
        entries.push_back({(name & 0x80000000u) != 0, name & 0x7FFFFFFFu, (target & 0x80000000u) != 0,
                           target & 0x7FFFFFFFu});
    }
    return true;
}

// The first entry accepted by `want`, tried for each preference in turn.
const DirEntry *pick(const std::vector<DirEntry> &entries, bool subdir, std::initializer_list<quint32> ids)
{
    for (quint32 id : ids)
        for (const DirEntry &e : entries)
            if (!e.named && e.id == id && e.subdir == subdir)
                return &e;
    for (const DirEntry &e : entries)
        if (e.subdir == subdir)
            return &e;
    return nullptr;
}

VersionRead extract(Source &src, QByteArray &block)
{
    block.clear();
    auto fail = [&src] { return src.ioError ? VersionRead::Unreadable : VersionRead::NoVersion; };

    QByteArray dos;
    if (!src.read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z')
        return fail();
    const quint32 peOffset = le32(dos, 0x3C);
    QByteArray coff;
    if (!src.read(peOffset, 24, coff) || !coff.startsWith(QByteArray("PE\0\0", 4)))
        return fail();
    const int sectionCount = std::min<int>(le16(coff, 6), MaxSections);
    const quint16 optionalSize = le16(coff, 20);
    QByteArray opt;
    if (!src.read(qint64(peOffset) + 24, optionalSize, opt) || opt.size() < 2)
        return fail();
    const quint16 magic = le16(opt, 0);
    const int dirBase = magic == 0x10B ? 96 : magic == 0x20B ? 112 : -1;
    if (dirBase < 0 || opt.size() < dirBase + 3 * 8 || le32(opt, dirBase - 4) <= 2)
        return fail();
    const quint32 treeRva = le32(opt, dirBase + 2 * 8);
    if (treeRva == 0)
        return VersionRead::NoVersion;

    QByteArray rawSections;
    if (!src.read(qint64(peOffset) + 24 + optionalSize, qint64(sectionCount) * 40, rawSections))
        return fail();
    std::vector<Section> sections;
    sections.reserve(size_t(sectionCount));
    for (int i = 0; i < sectionCount; ++i) {
        const int o = i * 40;
        sections.push_back({le32(rawSections, o + 12), le32(rawSections, o + 8), le32(rawSections, o + 16),
                            le32(rawSections, o + 20)});
    }

    // Three fixed levels (type, name, language), one step down each: a tree that points
    // back into itself cannot make this loop.
    std::vector<DirEntry> entries;
    if (!readDirectory(src, sections, treeRva, 0, entries))
        return fail();
    const DirEntry *type = pick(entries, true, {RtVersion});
    if (!type || type->named || type->id != RtVersion)
        return fail();
    if (!readDirectory(src, sections, treeRva, type->offset, entries))
        return fail();
    const DirEntry *name = pick(entries, true, {1});
    if (!name || !readDirectory(src, sections, treeRva, name->offset, entries))
        return fail();
    const DirEntry *language = pick(entries, false, {0, 0x409});
    if (!language)
        return fail();

    const quint64 dataEntryRva = quint64(treeRva) + language->offset;
    QByteArray dataEntry;
    qint64 off = dataEntryRva > 0xFFFFFFFFu ? -1 : rvaToOffset(sections, quint32(dataEntryRva), 16);
    if (off < 0 || !src.read(off, 16, dataEntry))
        return fail();
    const quint32 dataRva = le32(dataEntry, 0);
    const qint64 dataSize = std::min<qint64>(le32(dataEntry, 4), MaxBlockBytes);
    QByteArray data;
    off = rvaToOffset(sections, dataRva, dataSize);
    if (dataSize < 6 || off < 0 || !src.read(off, dataSize, data))
        return fail();
    const quint16 declared = le16(data, 0);
    if (declared < 6)
        return fail();
    // The block's own length governs; data beyond it is padding.
    block = data.left(declared);
    return VersionRead::Found;
}

// One node of the version block: length, value length, type, key, value, children.
struct Node
{
    qint64 end = 0;
    QString key;
    qint64 valueOffset = 0;
    qint64 valueBytes = 0;
    qint64 childOffset = 0;
};

qint64 align4(qint64 v)
{
    return (v + 3) & ~qint64(3);
}

// UTF-16 text from `off` up to a NUL or `end`; `next` is set just after the NUL.
QString readUtf16(const QByteArray &b, qint64 off, qint64 end, qint64 *next = nullptr)
{
    QString s;
    qint64 p = off;
    while (p + 2 <= end) {
        const quint16 c = le16(b, p);
        p += 2;
        if (c == 0)
            break;
        s.append(QChar(c));
    }
    if (next)
        *next = p;
    return s;
}

bool parseNode(const QByteArray &b, qint64 off, qint64 limit, Node &node)
{
    if (off + 6 > limit)
        return false;
    const quint16 length = le16(b, off);
    if (length < 6)
        return false;
    node.end = std::min<qint64>(off + length, limit);
    const quint16 valueLength = le16(b, off + 2);
    const quint16 type = le16(b, off + 4);
    qint64 p = 0;
    node.key = readUtf16(b, off + 6, node.end, &p);
    node.valueOffset = std::min(align4(p), node.end);
    node.valueBytes =
        std::min<qint64>(type == 1 ? qint64(valueLength) * 2 : valueLength, node.end - node.valueOffset);
    node.childOffset = std::min(align4(node.valueOffset + node.valueBytes), node.end);
    return true;
}

bool findChild(const QByteArray &b, const Node &parent, const QString &key, Node &child)
{
    qint64 p = parent.childOffset;
    // Each child is at least 6 bytes long, so the walk always moves forward.
    while (parseNode(b, p, parent.end, child)) {
        if (child.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
        p = align4(child.end);
    }
    return false;
}

struct Line
{
    const char *label;
    const char *name;
};

constexpr std::array<Line, 8> Lines{{
    {"Company Name: ", "CompanyName"},
    {"File Description: ", "FileDescription"},
    {"File Version: ", "FileVersion"},
    {"Internal Name: ", "InternalName"},
    {"Legal Copyright: ", "LegalCopyright"},
    {"Original File Name: ", "OriginalFilename"},
    {"Product Name: ", "ProductName"},
    {"Product Version: ", "ProductVersion"},
}};

} // namespace

VersionRead ReadVersionBlock(const QString &path, QByteArray &block)
{
    block.clear();
    QFile file;
    if (!core::openRegularFile(path, file))
        return VersionRead::Unreadable;
    FileSource src(file);
    return extract(src, block);
}

VersionRead ExtractVersionBlock(const QByteArray &image, QByteArray &block)
{
    MemorySource src(image);
    return extract(src, block);
}

QString QueryVersionString(const QByteArray &block, const QString &key, const QString &name)
{
    Node root, fileInfo, table, value;
    if (!parseNode(block, 0, block.size(), root) ||
        !findChild(block, root, QStringLiteral("StringFileInfo"), fileInfo) ||
        !findChild(block, fileInfo, key, table) || !findChild(block, table, name, value))
        return {};
    if (value.valueBytes == 0)
        return {};
    // The value is taken up to its first NUL; some resource compilers count its length in
    // bytes rather than characters, so the node's end is the outer bound.
    return readUtf16(block, value.valueOffset, value.end);
}

QString VersionTextFromBlock(const QByteArray &block)
{
    for (const QString &key : {QStringLiteral("040904E4"), QStringLiteral("040904B0")}) {
        const QString company = QueryVersionString(block, key, QString::fromLatin1(Lines[0].name));
        const QString description = QueryVersionString(block, key, QString::fromLatin1(Lines[1].name));
        if (company.size() <= 8 && description.size() <= 8)
            continue;
        QString text;
        for (const Line &line : Lines) {
            const QString value = line.name == Lines[0].name ? company
                                  : line.name == Lines[1].name
                                      ? description
                                      : QueryVersionString(block, key, QString::fromLatin1(line.name));
            text += QString::fromLatin1(line.label) + value + QStringLiteral("\r\n");
        }
        return text;
    }
    return {};
}

QString GetVersionText(const QString &path)
{
    QByteArray block;
    if (ReadVersionBlock(path, block) != VersionRead::Found)
        return {};
    return VersionTextFromBlock(block);
}

} // namespace preview
