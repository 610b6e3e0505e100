#pragma once
// The program's file dialogs. Qt's dialogs hand names back decoded lossily (a name that is not
// valid UTF-8 comes back as its U+FFFD twin); these find the item that was really picked, or
// say why it cannot be kept and return nothing, so that no caller acts on the twin.
#include <QString>
#include <functional>

class QWidget;

namespace widgets {

struct FileDialogRequest
{
    enum Kind { OpenFile, ExistingFolder, SaveFile };
    Kind kind = OpenFile;
    QString caption;
    QString folder;        // where the dialog starts
    QString filter;        // name filter ("Comma-delimited files (*.csv)")
    QString defaultSuffix; // added to a typed name without one (save)
    QString objectName;    // the dialog's object name, when it has one
    bool resolveLinks = true;
};

// Shows the dialog and returns the picked item's exact path, or empty when the dialog was
// cancelled or the pick could not be kept (the user has been told why).
QString chooseFile(const FileDialogRequest &request, QWidget *parent);

// A path a Qt file class (QFileDialog, QFileSystemModel) gave for an existing item, or for a
// file to create when `mayBeNew`: the exact path, or empty after telling the user why not.
// A save over an existing item whose name the picked text only stood for is asked first,
// as the dialog could not ask it.
QString keepPickedPath(const QString &picked, bool mayBeNew);

// Tests install an answerer: it receives the request and returns what the dialog would have
// returned (a path as Qt decodes it, or empty for Cancel). Pass an empty function to show
// real dialogs again.
using FileDialogAnswerer = std::function<QString(const FileDialogRequest &request)>;
void setFileDialogAnswerer(FileDialogAnswerer answerer);

} // namespace widgets
