#pragma once
// Paths handed back by Qt's file dialogs and file system model. They decode names lossily:
// a name that is not valid UTF-8 comes back with U+FFFD in place of its bad bytes, which is
// another name (its "twin") that may exist too. This finds the item that was picked.
#include <QString>

namespace core {

struct PickedPath
{
    QString path;           // the picked item's exact path (decoded losslessly); empty on a problem
    QString problem;        // why the pick cannot be kept, for the user
    bool recovered = false; // `path` names an item whose name the picked text only stood for
};

// Resolves `picked` (absolute, as a dialog gives it): each part holding U+FFFD is matched
// against the names in its folder as Qt would read them. One match is the picked item; more
// than one cannot be told apart and is a problem, never a guess. No match is a problem unless
// it is the last part and `mayBeNew` (a file about to be created under a typed name).
PickedPath resolvePickedPath(const QString &picked, bool mayBeNew);

} // namespace core
