#pragma once
// The main window's Preview Window command.
class MainWindow;
class PreviewWindow;

// Opens the preview window when it is closed and closes it when it is open; the command's
// check mark follows.
void actPreviewExecute(MainWindow *main);

// Opens the preview window (or returns the open one) and checks the command; `arrange` repeats
// the last Window-menu arrangement, as the command does (start-up does not).
PreviewWindow *openPreviewWindow(MainWindow *main, bool arrange);
