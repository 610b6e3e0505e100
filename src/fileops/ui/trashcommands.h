#pragma once
// The Trash's commands: Restore, Delete Permanently and Empty Trash, in the File menu and in
// the Trash's popup menu of every explorer window, on while the active window shows the Trash.
class QAction;
namespace widgets {
class CommandHost;
}

struct TrashActions
{
    QAction *restore, *remove, *empty;
    // The frame's Delete: in the Trash it deletes permanently too (after the same question).
    QAction *frameDelete;
};

// Connects the actions, marks them available and keeps their enabling in step with the
// active explorer window.
void wireTrashCommands(widgets::CommandHost *host, const TrashActions &actions);
