#pragma once
// The main window's Preview Window command.
class QAction;
class PreviewWindow;
namespace widgets {
class CommandHost;
}

// Opens the preview window when it is closed and closes it when it is open; the command's
// check mark follows.
void actPreviewExecute(widgets::CommandHost *host, QAction *actPreview);

// Opens the preview window (or returns the open one) and checks the command; `arrange` repeats
// the last Window-menu arrangement, as the command does (start-up does not).
PreviewWindow *openPreviewWindow(widgets::CommandHost *host, QAction *actPreview, bool arrange);

// Connects the command and marks it available.
void wirePreviewCommands(widgets::CommandHost *host, QAction *actPreview);
