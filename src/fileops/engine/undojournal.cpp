/*
 * Builds undo steps by reading what an operation left, converts records to and from JSON, keeps
 * them in the journal file, and holds the in-memory UndoHistory. UndoStep::after reads the
 * target's identity with FileIdentity::of and, for a copied folder, the whole tree with readTree.
 * toJson writes paths percent-encoded and 64-bit numbers as strings; fromJson reads them back and
 * refuses a record at its first unreadable field. readJournal and writeJournal wrap the list with
 * a format tag and version 1, and appendJournal rereads and rewrites the whole file. UndoHistory
 * orders records by serial and blocks a second undo from take until giveBack.
 */
#include "fileops/engine/undojournal.h"

#include "core/fs/folderwalker.h"
#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"
#include "core/fs/safeoutputfile.h"
#include "core/text/errnotext.h"
#include "core/text/percentencoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fileops {

namespace {

// 256 << 20 is 268435456 bytes; readJournal fails rather than parse anything larger.
constexpr qint64 kJournalLimit = qint64(256) << 20; // far beyond any real journal; a guard only
// Written by writeJournal and required by readJournal, together with version 1.
const char *const kFormat = "quorvane-undo-journal";

// Nanoseconds since the epoch, counted in qint64: 2 s and 5 ns give 2000000005.
qint64 ns(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One row per UndoKind: the key stored in the journal and the name shown in undo texts.
struct KindName
{
    UndoKind kind;
    const char *key;  // in the journal
    const char *name; // shown
};
constexpr KindName kKinds[] = {
    {UndoKind::Copy, "copy", "Copy"},
    {UndoKind::Move, "move", "Move"},
    {UndoKind::Rename, "rename", "Rename"},
    {UndoKind::Trash, "trash", "Trash"},
    {UndoKind::NewFolder, "mkdir", "New Folder"},
    {UndoKind::Link, "link", "New Link"},
};

// Every UndoKind enumerator has a row, so the Copy fallback is reached only by a value outside the
// enum.
const KindName &kindName(UndoKind kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// Exact, case-sensitive match on the journal key; on no match `kind` is left as it was and false
// is returned.
bool kindOf(const QString &key, UndoKind *kind)
{
    for (const KindName &k : kKinds)
        if (key == QLatin1String(k.key)) {
            *kind = k.kind;
            return true;
        }
    return false;
}

struct TypeName
{
    quint32 type;
    const char *key;
};
// The file types the journal can name; a type not listed here, 0 included, is written as "none".
constexpr TypeName kTypes[] = {{S_IFREG, "file"}, {S_IFDIR, "folder"},  {S_IFLNK, "link"},
                               {S_IFIFO, "fifo"}, {S_IFSOCK, "socket"}, {S_IFCHR, "char"},
                               {S_IFBLK, "block"}};

// Percent-encoding keeps paths that are not valid UTF-8 intact inside JSON text.
QString encoded(const QByteArray &path)
{
    // rules: text, not a path (the journal holds the percent-encoded bytes, which are ASCII)
    return QString::fromLatin1(core::percentEncode(path, "/"));
}

// Fails on a value that is not a string or that percentDecodeStrict refuses.
bool decoded(const QJsonValue &v, QByteArray *out)
{
    if (!v.isString())
        return false;
    // rules: text, not a path (percent-encoded ASCII, decoded into the path's bytes below)
    return core::percentDecodeStrict(v.toString().toLatin1(), out);
}

QString number(qint64 n)
{
    return QString::number(n);
}

// 64-bit numbers are strings: a JSON number is a double and would lose nanoseconds.
bool numberOf(const QJsonValue &v, qint64 *out)
{
    bool ok = false;
    *out = v.toString().toLongLong(&ok);
    // Only a string is accepted: "1700000000123456789" parses, while a JSON number, which would
    // have passed through a double, is refused.
    return v.isString() && ok;
}

// Device and inode go in as strings as well, since they are 64-bit; btime is left out when 0, so
// it reads back as 0 ("unknown" for sameItem).
QJsonObject identityJson(const FileIdentity &id)
{
    QJsonObject o;
    o.insert(QStringLiteral("dev"), QString::number(id.dev));
    o.insert(QStringLiteral("ino"), QString::number(id.ino));
    o.insert(QStringLiteral("size"), number(id.size));
    o.insert(QStringLiteral("mtime"), number(id.mtimeNs));
    o.insert(QStringLiteral("ctime"), number(id.ctimeNs));
    if (id.btimeNs)
        o.insert(QStringLiteral("btime"), number(id.btimeNs));
    QString type = QStringLiteral("none");
    for (const TypeName &t : kTypes)
        if (t.type == id.type)
            type = QLatin1String(t.key);
    o.insert(QStringLiteral("type"), type);
    return o;
}

// The five numbers are required and btime is optional, but a btime that is present must parse. On
// failure `id` may already be partly filled.
bool identityOf(const QJsonValue &v, FileIdentity *id)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    // Device and inode are unsigned, so they are parsed with toULongLong rather than numberOf.
    bool okDev = false, okIno = false;
    id->dev = o.value(QStringLiteral("dev")).toString().toULongLong(&okDev);
    id->ino = o.value(QStringLiteral("ino")).toString().toULongLong(&okIno);
    if (!okDev || !okIno || !numberOf(o.value(QStringLiteral("size")), &id->size) ||
        !numberOf(o.value(QStringLiteral("mtime")), &id->mtimeNs) ||
        !numberOf(o.value(QStringLiteral("ctime")), &id->ctimeNs))
        return false;
    id->btimeNs = 0;
    if (o.contains(QStringLiteral("btime")) && !numberOf(o.value(QStringLiteral("btime")), &id->btimeNs))
        return false;
    const QString type = o.value(QStringLiteral("type")).toString();
    id->type = 0;
    for (const TypeName &t : kTypes)
        if (type == QLatin1String(t.key))
            id->type = t.type;
    // A missing "type" key reads as an empty string and fails, while "none" is accepted as an item
    // that did not exist.
    return id->type != 0 || type == QLatin1String("none");
}

// Only the last path component, decoded for display and set in typographic quotes.
QString quoted(const QByteArray &path)
{
    return QStringLiteral("“%1”").arg(core::displayName(core::decodePath(core::fileNameOf(path))));
}

// Up to three names, then how many more.
QString names(const QList<QByteArray> &paths)
{
    // Five paths give "“a”, “b”, “c” and 2 more".
    QStringList shown;
    for (qsizetype i = 0; i < paths.size() && i < 3; ++i)
        shown << quoted(paths[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (paths.size() > 3)
        text += QStringLiteral(" and %1 more").arg(paths.size() - 3);
    return text;
}

// A step must still name its items when undone from another working folder.
QByteArray absolute(const QByteArray &path)
{
    // An empty or absolute path is returned unchanged, and a getcwd failure leaves a relative path
    // relative.
    if (path.isEmpty() || path.startsWith('/'))
        return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return path;
    QByteArray p = path;
    // Leading "./" pairs are dropped before joining: "././x" in /home/u gives /home/u/x.
    while (p.startsWith("./"))
        p.remove(0, 2);
    return core::joinPath(QByteArray(buf), p);
}

} // namespace

// With AT_SYMLINK_NOFOLLOW a link describes itself, not what it points to. On failure the default
// identity (type 0, so exists() is false) comes back, with errno in `error`.
FileIdentity FileIdentity::of(const QByteArray &path, int *error)
{
    FileIdentity id;
    struct statx st;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        if (error)
            *error = errno;
        return id;
    }
    if (error)
        *error = 0;
    auto time = [](const struct statx_timestamp &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // makedev rebuilds the st_dev form from statx's major and minor numbers, so this device
    // compares equal to the st_dev that readTree records.
    id.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.ino = st.stx_ino;
    id.size = qint64(st.stx_size);
    id.mtimeNs = time(st.stx_mtime);
    id.ctimeNs = time(st.stx_ctime);
    id.type = st.stx_mode & S_IFMT;
    // Birth time is used only when the file system reports it in stx_mask; otherwise it stays 0.
    if (st.stx_mask & STATX_BTIME)
        id.btimeNs = time(st.stx_btime);
    return id;
}

// Each item's path is made relative to `folder`, and its identity comes from stat, so btimeNs
// stays 0. On failure the tree still holds whatever was read.
bool UndoStep::readTree(const QByteArray &folder, QList<TreeItem> *tree)
{
    tree->clear();
    core::FolderWalker walker(folder);
    // The separator after the folder is skipped too: for "/a/b" (4 bytes) skip is 5, so "/a/b/c/d"
    // becomes "c/d"; for "/a/b/" it is also 5.
    const qsizetype skip = folder.size() + (folder.endsWith('/') ? 0 : 1);
    walker.setVisitor([&](const core::WalkEntry &e) {
        TreeItem item;
        item.path = e.rawPath().mid(skip);
        const struct stat &st = *e.st;
        item.identity.dev = st.st_dev;
        item.identity.ino = st.st_ino;
        item.identity.size = st.st_size;
        item.identity.mtimeNs = ns(st.st_mtim);
        item.identity.ctimeNs = ns(st.st_ctim);
        item.identity.type = st.st_mode & S_IFMT;
        tree->append(item);
        return core::FolderWalker::Continue;
    });
    // Sorting by path bytes makes two reads of an unchanged tree compare equal with ==.
    const bool ok = walker.run() && !walker.incomplete();
    // The walk's order is the file system's; compare in one order.
    std::sort(tree->begin(), tree->end(),
              [](const TreeItem &a, const TreeItem &b) { return a.path < b.path; });
    return ok;
}

// Meant to be called right after the operation, since it records whatever is at the target at that
// moment; a target that is gone gives an identity of type 0.
UndoStep UndoStep::after(UndoKind kind, const QByteArray &source, const QByteArray &target)
{
    UndoStep s;
    s.kind = kind;
    // A link's source is its target text, kept as it was given.
    s.source = kind == UndoKind::Link ? source : absolute(source);
    s.target = absolute(target);
    s.identity = FileIdentity::of(s.target);
    if (s.identity.type == S_IFLNK) {
        QByteArray buf(PATH_MAX, '\0');
        // readlink does not terminate the text, so only the first n bytes are kept; when it fails,
        // linkTarget stays empty.
        const ssize_t n = ::readlink(s.target.constData(), buf.data(), size_t(buf.size()));
        if (n >= 0)
            s.linkTarget = buf.left(n);
    }
    // A copied tree can only be taken back whole when all of it is known; a part that cannot
    // be read makes it one that is never removed.
    if (kind == UndoKind::Copy && s.identity.type == S_IFDIR && !readTree(s.target, &s.tree))
        s.undoable = false;
    return s;
}

UndoRecord UndoRecord::single(UndoKind kind, const QByteArray &source, const QByteArray &target)
{
    UndoRecord r;
    r.kind = kind;
    r.steps << UndoStep::after(kind, source, target);
    return r;
}

QString UndoRecord::operationName() const
{
    return QLatin1String(kindName(kind).name);
}

// One step gives "Undo Copy", three give "Undo Copy (3 items)".
QString UndoRecord::undoText() const
{
    if (steps.size() == 1)
        return QStringLiteral("Undo %1").arg(operationName());
    return QStringLiteral("Undo %1 (%2 items)").arg(operationName()).arg(steps.size());
}

// Trash steps name their sources, because their targets lie inside the trash; a single rename
// names both the new and the old name.
QString UndoRecord::statusTip() const
{
    QList<QByteArray> targets, sources;
    for (const UndoStep &s : steps) {
        targets << s.target;
        sources << s.source;
    }
    switch (kind) {
    case UndoKind::Copy:
        return QStringLiteral("Moves the copies %1 to the trash, each only if unchanged since the copy.")
            .arg(names(targets));
    case UndoKind::Move:
        return QStringLiteral("Moves %1 back to where they were.").arg(names(targets));
    case UndoKind::Rename:
        return steps.size() == 1 ? QStringLiteral("Renames %1 back to %2.")
                                       .arg(quoted(steps.first().target), quoted(steps.first().source))
                                 : QStringLiteral("Renames %1 back.").arg(names(targets));
    case UndoKind::Trash:
        return QStringLiteral("Puts %1 back from the trash.").arg(names(sources));
    case UndoKind::NewFolder:
        return QStringLiteral("Moves the new folder %1 to the trash, if it is still empty.")
            .arg(names(targets));
    case UndoKind::Link:
        return QStringLiteral("Moves the link %1 to the trash.").arg(names(targets));
    }
    return {};
}

// Optional fields are written only when they apply: linkTarget for links, the trash entry for
// Trash steps, the tree when it is not empty, and undoable only when false. The serial is never
// written.
QJsonObject UndoRecord::toJson() const
{
    QJsonArray list;
    for (const UndoStep &s : steps) {
        QJsonObject o;
        o.insert(QStringLiteral("kind"), QLatin1String(kindName(s.kind).key));
        o.insert(QStringLiteral("source"), encoded(s.source));
        o.insert(QStringLiteral("target"), encoded(s.target));
        o.insert(QStringLiteral("identity"), identityJson(s.identity));
        if (s.identity.type == S_IFLNK)
            o.insert(QStringLiteral("linkTarget"), encoded(s.linkTarget));
        if (s.kind == UndoKind::Trash) {
            o.insert(QStringLiteral("trashDir"), encoded(s.trashDir));
            o.insert(QStringLiteral("trashName"), encoded(s.trashName));
        }
        if (!s.tree.isEmpty()) {
            QJsonArray tree;
            for (const TreeItem &t : s.tree)
                tree.append(QJsonObject{{QStringLiteral("path"), encoded(t.path)},
                                        {QStringLiteral("identity"), identityJson(t.identity)}});
            o.insert(QStringLiteral("tree"), tree);
        }
        if (!s.undoable)
            o.insert(QStringLiteral("undoable"), false);
        list.append(o);
    }
    return QJsonObject{{QStringLiteral("operation"), QLatin1String(kindName(kind).key)},
                       {QStringLiteral("steps"), list}};
}

// The record is reset first; after a failure it holds the steps read before the bad one, and
// `error` says which part failed. A step that is not an object reads as empty and fails on its
// kind.
bool UndoRecord::fromJson(const QJsonObject &object, UndoRecord *record, QString *error)
{
    *record = UndoRecord();
    auto bad = [&](const QString &what) {
        *error = what;
        return false;
    };
    if (!kindOf(object.value(QStringLiteral("operation")).toString(), &record->kind))
        return bad(QStringLiteral("a record names no known operation"));
    const QJsonValue steps = object.value(QStringLiteral("steps"));
    if (!steps.isArray())
        return bad(QStringLiteral("a record has no steps"));
    for (const QJsonValue &v : steps.toArray()) {
        const QJsonObject o = v.toObject();
        UndoStep s;
        if (!kindOf(o.value(QStringLiteral("kind")).toString(), &s.kind))
            return bad(QStringLiteral("a step names no known kind"));
        // The source may be empty (a new folder has none), but the target may not.
        if (!decoded(o.value(QStringLiteral("source")), &s.source) ||
            !decoded(o.value(QStringLiteral("target")), &s.target) || s.target.isEmpty() ||
            !identityOf(o.value(QStringLiteral("identity")), &s.identity))
            return bad(QStringLiteral("a step's paths or identity cannot be read"));
        if (s.identity.type == S_IFLNK && !decoded(o.value(QStringLiteral("linkTarget")), &s.linkTarget))
            return bad(QStringLiteral("a link's target cannot be read"));
        // The trash name must be one non-empty name without '/', so it cannot point outside the
        // trash's files/.
        if (s.kind == UndoKind::Trash && (!decoded(o.value(QStringLiteral("trashDir")), &s.trashDir) ||
                                          !decoded(o.value(QStringLiteral("trashName")), &s.trashName) ||
                                          s.trashName.isEmpty() || s.trashName.contains('/')))
            return bad(QStringLiteral("a trash step's entry cannot be read"));
        // A missing tree reads as an empty array, so the step simply has no tree items.
        for (const QJsonValue &t : o.value(QStringLiteral("tree")).toArray()) {
            TreeItem item;
            if (!decoded(t.toObject().value(QStringLiteral("path")), &item.path) ||
                !identityOf(t.toObject().value(QStringLiteral("identity")), &item.identity))
                return bad(QStringLiteral("a copied folder's contents cannot be read"));
            s.tree << item;
        }
        // A step without the key counts as undoable.
        s.undoable = o.value(QStringLiteral("undoable")).toBool(true);
        record->steps << s;
    }
    return true;
}

// A missing file is success with no records; any other open error is reported as its errno text.
bool readJournal(const QString &path, QList<UndoRecord> *records, QString *error)
{
    records->clear();
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        *error = core::errnoText(errno);
        return false;
    }
    QByteArray data;
    char buf[65536];
    ssize_t n;
    // The read happens before the size test, so the first chunk read past the limit ends the loop
    // unappended, and the check below reports the size.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && data.size() <= kJournalLimit)
        data.append(buf, n);
    // Saved before close, which may change errno.
    const int e = errno;
    ::close(fd);
    if (n < 0) {
        *error = core::errnoText(e);
        return false;
    }
    if (data.size() > kJournalLimit) {
        *error = QStringLiteral("the journal is too large");
        return false;
    }
    // An empty or whitespace-only file reads as no records.
    if (data.trimmed().isEmpty())
        return true;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
    if (!doc.isObject()) {
        *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                         : QStringLiteral("the journal is no JSON object");
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        root.value(QStringLiteral("version")).toInt() != 1) {
        *error = QStringLiteral("the file is no undo journal of this program");
        return false;
    }
    // A missing "records" key reads as an empty list; one bad record fails the whole read, leaving
    // the records read before it.
    for (const QJsonValue &v : root.value(QStringLiteral("records")).toArray()) {
        UndoRecord r;
        if (!v.isObject() || !UndoRecord::fromJson(v.toObject(), &r, error))
            return false;
        *records << r;
    }
    return true;
}

// Empty records are left out, so a record without steps never reaches the file.
bool writeJournal(const QString &path, const QList<UndoRecord> &records, QString *error)
{
    QJsonArray list;
    for (const UndoRecord &r : records)
        if (!r.isEmpty())
            list.append(r.toJson());
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("records"), list}};
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // open, write and commit must all succeed; the first failure stops the chain, and its errno
    // becomes the error text.
    core::SafeOutputFile out(path);
    if (!out.open() || !out.write(data.constData(), data.size()) || !out.commit()) {
        *error = core::errnoText(out.error());
        return false;
    }
    return true;
}

// The whole file is read and rewritten. A journal that cannot be read is not overwritten, because
// readJournal's failure returns first.
bool appendJournal(const QString &path, const UndoRecord &record, QString *error)
{
    if (record.isEmpty())
        return true;
    QList<UndoRecord> records;
    if (!readJournal(path, &records, error))
        return false;
    records << record;
    return writeJournal(path, records, error);
}

// The last record is the newest one, the one take would hand out.
QString UndoHistory::undoText() const
{
    return m_records.isEmpty() ? QStringLiteral("Undo") : m_records.last().undoText();
}

QString UndoHistory::statusTip() const
{
    return m_records.isEmpty() ? QString() : m_records.last().statusTip();
}

// Serials count up from 1 and give each record its age. When an 11th record arrives, the oldest is
// dropped to keep Limit.
void UndoHistory::push(UndoRecord record)
{
    if (record.isEmpty())
        return;
    record.serial = ++m_serial;
    m_records << record;
    while (m_records.size() > Limit)
        m_records.removeFirst();
    changed();
}

// Fails when empty or while an undo is running. m_busy keeps canUndo false until giveBack, so only
// one undo runs at a time.
bool UndoHistory::take(UndoRecord *record)
{
    if (!canUndo())
        return false;
    *record = m_records.takeLast();
    m_busy = true;
    changed();
    return true;
}

// With serials 1–4, taking 4 and then pushing 5 and 6 leaves 1,2,3,5,6. giveBack walks back past 6
// and 5 and inserts at index 3, giving 1,2,3,4,5,6. An empty record still clears m_busy and emits
// changed().
void UndoHistory::giveBack(UndoRecord record)
{
    m_busy = false;
    if (!record.isEmpty()) {
        // Records that came while the undo ran stay newer.
        qsizetype at = m_records.size();
        while (at > 0 && m_records[at - 1].serial > record.serial)
            --at;
        m_records.insert(at, record);
        while (m_records.size() > Limit)
            m_records.removeFirst();
    }
    changed();
}

void UndoHistory::clear()
{
    m_records.clear();
    changed();
}

// Both signals are sent on every change, even when their values stay the same.
void UndoHistory::changed()
{
    Q_EMIT undoAvailable(canUndo());
    Q_EMIT undoTextChanged(undoText());
}

} // namespace fileops
