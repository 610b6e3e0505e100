#pragma once
// Edit > Undo (objectName Undo1, Alt+Backspace): undoes the newest record of the host's undo
// history beside the windows, with the progress window and the Keep Both / Skip / Cancel
// question, and names in one message what it could not undo. While a text editor has the
// focus (the location box, an inline rename, the Run box, Find's fields) its key undoes the
// editor's text and never files.
class QAction;
namespace widgets {
class CommandHost;
}

// Connects `undo` to the host's history: its text ("Undo Copy (3 items)", "Undo" when there is
// nothing), status tip and enabling follow the newest record.
void wireUndoCommand(widgets::CommandHost *host, QAction *undo);
