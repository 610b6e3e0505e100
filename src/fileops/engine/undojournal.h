#pragma once
// What a finished file operation did, step by step, so that it can be undone safely: each step
// keeps the identity of what it produced, read right after the step, and the undo acts only
// on that very item (never on whatever has its name now). The journal is the same records as
// a JSON file, for scripts (its format is in docs/formats.md).
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace fileops {

enum class UndoKind { Copy, Move, Rename, Trash, NewFolder, Link };

// Who an item is: device and inode, and what changes whenever its content or metadata do.
struct FileIdentity
{
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0; // changes with every write, chmod or `touch -r`, and cannot be set back
    quint32 type = 0;   // st_mode & S_IFMT; 0: nothing there
    // Birth time (statx), 0 where the file system keeps none: a file system gives a freed inode
    // number to the next new file at once (`cp --remove-destination`), so device and inode
    // alone do not tell a new item from the old one.
    qint64 btimeNs = 0;

    bool exists() const { return type != 0; }
    // The same item, whatever was written to it since.
    bool sameItem(const FileIdentity &o) const
    {
        return dev == o.dev && ino == o.ino && (btimeNs == 0 || o.btimeNs == 0 || btimeNs == o.btimeNs);
    }
    // The same item, unchanged since.
    bool operator==(const FileIdentity &o) const = default;

    // lstat of `path` (a link is a link); an identity that does not exist when it cannot be
    // read, with `error` set to why (ENOENT: nothing is there).
    static FileIdentity of(const QByteArray &path, int *error = nullptr);
};

// Below a copied folder: each item by its path relative to the copy, with its identity.
struct TreeItem
{
    QByteArray path;
    FileIdentity identity;
    bool operator==(const TreeItem &o) const = default;
};

struct UndoStep
{
    UndoKind kind = UndoKind::Copy;
    // Copy, Move, Rename, Trash: where the item was. Link: what the link points to. NewFolder: empty.
    QByteArray source;
    // What the step made: the copy, the moved or renamed item, the link, the folder; for Trash
    // the item under the trash's files/.
    QByteArray target;
    FileIdentity identity; // of target, read after the step
    QByteArray linkTarget; // a link's own target, as readlink gives it
    QByteArray trashDir;   // Trash: the trash folder (holding files/ and info/)
    QByteArray trashName;  // Trash: the exact name under files/
    QList<TreeItem> tree;  // Copy of a folder: everything below the copy
    bool undoable = true;  // false: the step replaced an item, which no undo can bring back

    // The step as it stands now (identity, link target, and the tree of a copied folder).
    static UndoStep after(UndoKind kind, const QByteArray &source, const QByteArray &target);
    // Reads the tree below `folder`; false when part of it could not be read.
    static bool readTree(const QByteArray &folder, QList<TreeItem> *tree);
};

struct UndoRecord
{
    UndoKind kind = UndoKind::Copy;
    QList<UndoStep> steps;
    qint64 serial = 0; // order in the history (newer is larger); not stored in the journal

    bool isEmpty() const { return steps.isEmpty(); }
    // A record of one step done outside a FileJob (a new folder, a link made by a dialog).
    static UndoRecord single(UndoKind kind, const QByteArray &source, const QByteArray &target);
    // "Copy", "Move", "Rename", "Trash", "New Folder", "New Link".
    QString operationName() const;
    // "Undo Rename", "Undo Copy (3 items)".
    QString undoText() const;
    // Names the items and what the undo does with them (copies go to the trash).
    QString statusTip() const;

    QJsonObject toJson() const;
    // False with `error` set when the object is no record this program wrote.
    static bool fromJson(const QJsonObject &object, UndoRecord *record, QString *error);
};

// The journal: a JSON file holding records, oldest first. A missing file reads as none.
bool readJournal(const QString &path, QList<UndoRecord> *records, QString *error);
// Writes the records in place of the journal (atomically); no records leaves an empty journal.
bool writeJournal(const QString &path, const QList<UndoRecord> &records, QString *error);
// Adds `record` as the newest one (an empty record changes nothing).
bool appendJournal(const QString &path, const UndoRecord &record, QString *error);

// The last records of a program's file operations, newest on top.
class UndoHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int Limit = 10;
    explicit UndoHistory(QObject *parent = nullptr) : QObject(parent) {}

    bool canUndo() const { return !m_records.isEmpty() && !m_busy; }
    // "Undo <operation>", or "Undo" when there is nothing.
    QString undoText() const;
    QString statusTip() const;
    int count() const { return int(m_records.size()); }

    // Adds a record (an empty one is ignored); the oldest goes beyond Limit.
    void push(UndoRecord record);
    // Takes the newest record out while it is undone (nothing while an undo runs).
    bool take(UndoRecord *record);
    // Puts back what an undo left (an empty record is dropped) in its place by age, and ends the undo.
    void giveBack(UndoRecord record);
    void clear();

Q_SIGNALS:
    void undoAvailable(bool available);
    void undoTextChanged(const QString &text);

private:
    void changed();
    QList<UndoRecord> m_records; // oldest first
    qint64 m_serial = 0;
    bool m_busy = false;
};

} // namespace fileops

Q_DECLARE_METATYPE(fileops::UndoRecord)
