#pragma once
// The undo journal of quorvane-cli's file commands (its format is in docs/formats.md): every
// command that changes files and takes --journal adds its record through this one function.
#include "fileops/engine/undojournal.h"

#include <QString>

namespace cli {

// Adds `record` to the journal at `journal` (nothing when either is empty). False, with the
// reason on standard error, when the journal could not be written.
bool recordInJournal(const QString &journal, const fileops::UndoRecord &record);

} // namespace cli
