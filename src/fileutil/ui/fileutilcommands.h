#pragma once
// Group Rename and Change Date/Time on the active explorer window's selection.
class QAction;
namespace widgets {
class CommandHost;
}

struct FileUtilActions
{
    QAction *groupRename, *changeDateTime;
};

// Connects both commands and marks them available.
void wireFileUtilCommands(widgets::CommandHost *host, const FileUtilActions &actions);
