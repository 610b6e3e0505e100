#pragma once
// Each subsystem connects its own main-window commands and marks them available;
// the main window calls these once, after its actions exist.
class MainWindow;

void wireFilterCommands(MainWindow *main);  // explorer/ui/filtercommands.cpp: File Filter, No Filter, Go To Folder
void wirePreviewCommands(MainWindow *main); // preview/ui/previewcommands.cpp: Preview Window
void wireFileCommands(MainWindow *main);    // app/ui/filecommands.cpp: File and Edit menu file commands
void wireToolCommands(MainWindow *main);    // app/ui/toolcommands.cpp: Encrypt, Decrypt, Folder Sizes and other tools
