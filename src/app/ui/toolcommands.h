#pragma once
// The tools that work on the active explorer window's folder and selection.
class QAction;
namespace widgets {
class CommandHost;
}

struct ToolActions
{
    QAction *encrypt, *decrypt, *folderSizes;
};

// Connects Encrypt, Decrypt and Folder Sizes and marks them available.
void wireToolCommands(widgets::CommandHost *host, const ToolActions &actions);
