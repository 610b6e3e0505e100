/*
 * Runs the file dialogs and checks what they return before a caller uses it. runDialog shows a
 * QFileDialog shaped by the request, or asks an installed answerer instead. chooseFile passes
 * either result through keepPickedPath, so an answered path is checked just like a real pick.
 * keepPickedPath yields the exact path, or empty after warning the user.
 */
#include "widgets/filedialogs.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pickedpath.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"

#include <QFileDialog>

namespace widgets {

static FileDialogAnswerer &answerer()
{
    static FileDialogAnswerer a;
    return a;
}

void setFileDialogAnswerer(FileDialogAnswerer a)
{
    answerer() = std::move(a);
}

static QString runDialog(const FileDialogRequest &request, QWidget *parent)
{
    // An answerer replaces only the dialog; its answer still goes through keepPickedPath in
    // chooseFile.
    if (answerer())
        return answerer()(request);
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    if (!request.objectName.isEmpty())
        dialog.setObjectName(request.objectName);
    switch (request.kind) {
    case FileDialogRequest::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::ExistingFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileDialogRequest::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontResolveSymlinks, !request.resolveLinks);
    // Cancel, or an accepted dialog with no selection, gives empty, which keepPickedPath passes on
    // without any message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString keepPickedPath(const QString &picked, bool mayBeNew)
{
    if (picked.isEmpty())
        return {};
    const core::PickedPath r = core::resolvePickedPath(picked, mayBeNew);
    if (r.path.isEmpty()) {
        AppMessageBox(r.problem, QStringLiteral("Error"), core::MbIconWarning);
        return {};
    }
    // A recovered save target that already exists is replaced only after an explicit Yes; No or
    // closing the box returns empty.
    if (mayBeNew && r.recovered && core::pathInfo(r.path).exists &&
        AppMessageBox(
            QStringLiteral("“%1” already exists.\nDo you want to replace it?").arg(core::displayName(r.path)),
            QString(), core::MbIconWarning | core::MbYesNo) != core::IdYes)
        return {};
    return r.path;
}

QString chooseFile(const FileDialogRequest &request, QWidget *parent)
{
    // Only a save request may name an item that does not exist yet.
    return keepPickedPath(runDialog(request, parent), request.kind == FileDialogRequest::SaveFile);
}

} // namespace widgets
