#pragma once
// In-place renaming of an item shown in a view: a line editor over the item's cell that
// renames the file when editing ends (Enter or leaving it) and never replaces an item.
#include "fileops/engine/undojournal.h"

#include <QString>
#include <functional>

class QAbstractItemView;
class QLineEdit;
class QModelIndex;

// Opens the editor over `index` for the item at `path`. `renamed` gets the new path after
// a rename that succeeded, `recorded` its undo record first. Returns the editor (objectName
// "edtInlineRename").
QLineEdit *startInlineRename(QAbstractItemView *view, const QModelIndex &index, const QString &path,
                             std::function<void(const QString &newPath)> renamed,
                             std::function<void(const fileops::UndoRecord &)> recorded = {});

// Renames `path` to `newName` in its folder without replacing anything; shows a message
// and returns an empty path when that fails. `undo` gets the rename's record.
QString renameItem(const QString &path, const QString &newName, fileops::UndoRecord *undo = nullptr);
