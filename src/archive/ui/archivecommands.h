#pragma once
// Create Zip File and Unzip File, on the active explorer window's folder and selection.
class QAction;
namespace widgets {
class CommandHost;
}

struct ArchiveActions
{
    QAction *zip, *unzip;
};

// Connects the archive commands and marks them available.
void wireArchiveCommands(widgets::CommandHost *host, const ArchiveActions &actions);
