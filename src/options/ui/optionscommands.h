#pragma once
// The Tools menu's Options and System Information commands.
class QAction;
namespace widgets {
class CommandHost;
}

struct OptionsActions
{
    QAction *options, *systemInformation;
};

// Connects Options and System Information and marks them available.
void wireOptionsCommands(widgets::CommandHost *host, const OptionsActions &actions);
