#pragma once
// The destination trees of the dialogs (QFileSystemModel under a QTreeView) read folders on a
// thread of their own: a node selected at once is pushed out of sight as the folders above it
// fill in. This keeps it in view until they have, or until the user takes over the tree.
#include <QString>

class QFileSystemModel;
class QTreeView;

namespace widgets {

// Makes the node of `folder` current (expanded one level when `expand`) and scrolls to it again
// whenever the model's rows change, for up to 30 seconds or until the user clicks, scrolls or
// types in the tree. False when the model has no node for `folder`.
bool showFolderInTree(QTreeView *tree, QFileSystemModel *model, const QString &folder, bool expand);

} // namespace widgets
