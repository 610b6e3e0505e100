#pragma once
// File Filter, No Filter and Go To Folder, working on the active explorer window.
class QAction;
namespace widgets {
class CommandHost;
}

struct FilterActions
{
    QAction *fileFilter, *noFilter, *goToFolder;
};

// Connects the commands and marks them available.
void wireFilterCommands(widgets::CommandHost *host, const FilterActions &actions);
