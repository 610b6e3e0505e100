/*
 * Connects the frame's launcher actions and Run box to their work, and keeps the user tools' menu
 * items in step with the settings. The lambdas share state through shared pointers: a working
 * folder that the Run box fallback updates and that the prompt and user tools start in, and a
 * guarded pointer to the one clipboard viewer. Every connection uses the Run box as its context,
 * so the handlers stop when it is destroyed.
 */
#include "tools/ui/launchercommands.h"

#include "core/settings/settingsstore.h"
#include "core/text/utility.h"
#include "tools/engine/launcher.h"
#include "tools/engine/usertools.h"
#include "tools/ui/clipboardviewer.h"
#include "tools/ui/networkdrivedialogs.h"
#include "tools/ui/usertoolsdialog.h"
#include "widgets/appmessagebox.h"
#include "widgets/commandhost.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace tools {

void buildUserToolsMenu(const core::SettingsStore *settings, const std::array<QAction *, 9> &items)
{
    for (int n = 1; n <= UserToolCount; ++n) {
        // Item n-1 belongs to setting UserTool n. With n running from 1 to 9, the index runs from
        // 0 to 8, within the array's nine entries.
        QAction *item = items[size_t(n - 1)];
        const QString stored = settings->readString(userToolKey(n));
        // An empty or one-character setting hides its item, so a deleted row disappears from the
        // menu without renumbering the others.
        if (!isUserTool(stored)) {
            item->setVisible(false);
            continue;
        }
        item->setText(userToolCaption(n, parseUserTool(stored).description));
        item->setVisible(true);
    }
}

} // namespace tools

namespace {

// Copies a candidate array of C strings into a QStringList, keeping their order.
template <size_t N> QStringList candidates(const char *const (&names)[N])
{
    QStringList list;
    for (const char *n : names)
        list << QLatin1String(n);
    return list;
}

void showError(const QString &text)
{
    widgets::AppMessageBox(text, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
}

// Starts the first candidate found in `folder`; false when none is there or it did not start.
bool startFirst(const QStringList &names, const QString &folder)
{
    const QString program = tools::firstAvailable(names);
    // An empty program name means no candidate was found, and no start is attempted.
    return !program.isEmpty() && tools::startProgram(program, {}, folder);
}

} // namespace

void wireLauncherCommands(widgets::CommandHost *host, const LauncherActions &a)
{
    QObject *context = a.runBox;
    // The program's working folder: where the Run box's fallback last ran a line, and where the
    // command prompt opens. Kept here rather than in the process, which has other work running.
    auto workingFolder = std::make_shared<QString>(QDir::currentPath());
    // The active window's folder, or the home folder when it has none. The Run box line and the
    // Tools programs start there.
    auto folderOr = [host] {
        const QString folder = host->activeFolder();
        return folder.isEmpty() ? QDir::homePath() : folder;
    };

    QComboBox *box = a.runBox;
    // NoInsert stops the box from adding a line on Enter by itself. A line is added only by the
    // callback below, once it is known to have run.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setEnabled(true);
    a.runButton->setEnabled(true);
    auto run = [box, folderOr, workingFolder] {
        const QString line = box->currentText();
        // The line enters the history once it is known to have run; a line handed to the shell
        // is known a moment later, and what the box shows by then is left as it is.
        tools::runCommandLine(line, folderOr(), workingFolder.get(), box, [box, line](bool ran) {
            if (!ran) {
                showError(QStringLiteral("Unable to run command"));
                return;
            }
            QStringList history;
            // Only the top item is passed to addsToHistory as the history, so the decision rests
            // on the newest entry alone.
            if (box->count() > 0)
                history << box->itemText(0);
            if (!tools::addsToHistory(history, line))
                return;
            const QString shown = box->currentText();
            // Inserting at 0 and selecting that item would replace the edit text with line;
            // restoring shown keeps whatever the user typed in the meantime.
            box->insertItem(0, line);
            box->setCurrentIndex(0);
            box->setEditText(shown);
        });
    };
    QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, context, run);
    QObject::connect(a.runButton, &QPushButton::clicked, context, run);

    auto on = [host, context](QAction *action, auto &&fn) {
        QObject::connect(action, &QAction::triggered, context, fn);
        host->setCommandAvailable(action, true);
    };
    on(a.controlPanel, [folderOr] { startFirst(candidates(tools::ControlPanelCandidates), folderOr()); });
    on(a.formatDiskette, [folderOr] { startFirst(candidates(tools::DiskToolCandidates), folderOr()); });
    // Format and Copy Diskette start the same disk tool candidates, and unlike Calculator and the
    // prompt they give no message when nothing starts.
    on(a.copyDiskette, [folderOr] { startFirst(candidates(tools::DiskToolCandidates), folderOr()); });
    on(a.calculator, [folderOr] {
        if (!startFirst(candidates(tools::CalculatorCandidates), folderOr()))
            showError(QStringLiteral("Unable to run Calculator"));
    });
    on(a.dosPrompt, [workingFolder] {
        // The prompt opens in the shared working folder, not in the active window's folder.
        if (!startFirst(candidates(tools::TerminalCandidates), *workingFolder))
            showError(QStringLiteral("Unable to run DOS prompt"));
    });
    on(a.mapDrive, [host] {
        tools::MapDriveDialog dialog(host->dialogParent(), host->runningJobs());
        if (dialog.exec() == QDialog::Accepted)
            host->refreshTrees(); // every window's tree shows the new share
    });
    on(a.disconnectDrive, [host] {
        tools::DisconnectDriveDialog dialog(host->dialogParent(), host->runningJobs());
        dialog.exec();
    });
    // The viewer deletes itself on close and the QPointer then reads null, so the next trigger
    // creates a fresh viewer; otherwise the open one is raised.
    auto viewer = std::make_shared<QPointer<tools::ClipboardViewer>>();
    on(a.clipboardViewer, [host, viewer] {
        if (!*viewer)
            *viewer = new tools::ClipboardViewer(host->dialogParent());
        (*viewer)->show();
        (*viewer)->raise();
        (*viewer)->activateWindow();
    });

    const std::array<QAction *, 9> items = a.userTools;
    core::SettingsStore *settings = host->settings();
    on(a.configureUserTools, [host, settings, items] {
        tools::UserToolsDialog dialog(settings, host->dialogParent());
        if (dialog.exec() == QDialog::Accepted) {
            tools::buildUserToolsMenu(settings, items);
            host->saveSettings(); // written now, not only when the main window closes
        }
    });
    // Each item reads its setting when triggered rather than at wiring time, so edits stored by
    // the dialog take effect without reconnecting.
    for (int n = 1; n <= tools::UserToolCount; ++n) {
        QObject::connect(items[size_t(n - 1)], &QAction::triggered, context,
                         [host, settings, n, workingFolder] {
                             const tools::UserTool tool =
                                 tools::parseUserTool(settings->readString(tools::userToolKey(n)));
                             const tools::ToolContext selection{host->activeSelection(), host->activeFolder(),
                                                                tool.description};
                             if (!tools::startUserToolCommand(tool.command, *workingFolder, selection))
                                 showError(tools::userToolFailedText(tool.command));
                         });
    }
    // Builds the menu once at wiring time; the Configure handler rebuilds it after each accepted
    // edit.
    tools::buildUserToolsMenu(settings, items);
}
