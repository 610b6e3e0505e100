#pragma once
// The launchers of the frame: the Run box, the Tools commands that start the desktop's own
// programs, the clipboard viewer and the user tools with their menu items.
#include <array>

class QAction;
class QComboBox;
class QPushButton;
namespace core {
class SettingsStore;
}
namespace widgets {
class CommandHost;
}

struct LauncherActions
{
    QAction *mapDrive, *disconnectDrive;
    QAction *controlPanel, *clipboardViewer, *calculator, *dosPrompt, *formatDiskette, *copyDiskette;
    QAction *configureUserTools;
    std::array<QAction *, 9> userTools; // mnuUserTool1..9
    QComboBox *runBox;
    QPushButton *runButton;
};

// Connects the launchers, enables the Run box and builds the user tools' menu items.
void wireLauncherCommands(widgets::CommandHost *host, const LauncherActions &actions);

namespace tools {

// Shows the items of the tools stored in `settings`, captioned "&n description"; hides the rest.
void buildUserToolsMenu(const core::SettingsStore *settings, const std::array<QAction *, 9> &items);

// Candidate programs of the Tools commands, the first one found in $PATH is started.
inline constexpr const char *TerminalCandidates[] = {"x-terminal-emulator", "gnome-terminal", "konsole",
                                                     "xfce4-terminal",      "mate-terminal",  "lxterminal",
                                                     "qterminal",           "xterm"};
inline constexpr const char *CalculatorCandidates[] = {"gnome-calculator", "kcalc",         "galculator",
                                                       "mate-calc",        "qalculate-gtk", "xcalc"};
inline constexpr const char *ControlPanelCandidates[] = {"gnome-control-center",   "systemsettings",
                                                         "xfce4-settings-manager", "mate-control-center",
                                                         "cinnamon-settings",      "lxqt-config"};
inline constexpr const char *DiskToolCandidates[] = {"gnome-disks", "kdepartitionmanager"};

} // namespace tools
