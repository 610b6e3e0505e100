/*
 * Edits the nine user tools in a two-column grid, one row per setting UserTool1 to UserTool9. The
 * grid is loaded from the settings when the dialog is built. OK runs store, which refuses rows
 * with only one part filled and otherwise writes every row back. Delete shifts the rows below up
 * and adds an empty last row, so the grid keeps nine rows.
 */
#include "tools/ui/usertoolsdialog.h"

#include "core/settings/settingsstore.h"
#include "core/text/utility.h"
#include "tools/engine/usertools.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tools {

UserToolsDialog::UserToolsDialog(core::SettingsStore *settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmUserTools"));
    setWindowTitle(QStringLiteral("User Tools"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_grid = new QTableWidget(UserToolCount, 2, this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Command")});
    m_grid->verticalHeader()->hide();
    // Any trigger, typing included, starts editing a cell.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(true);
    m_grid->setMinimumSize(427, 186);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // No button becomes the default for Enter, so Enter stays with the grid for editing.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *ok = button(QStringLiteral("OK"), "cmdOK");
    QPushButton *cancel = button(QStringLiteral("&Cancel"), "cmdCancel");
    QPushButton *browseButton = button(QStringLiteral("&Browse"), "cmdBrowse");
    QPushButton *deleteButton = button(QStringLiteral("&Delete"), "cmdDelete");
    connect(ok, &QPushButton::clicked, this, &UserToolsDialog::store);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &UserToolsDialog::browse);
    connect(deleteButton, &QPushButton::clicked, this, &UserToolsDialog::deleteRow);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {ok, cancel, browseButton, deleteButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *codes = new QLabel(
        QStringLiteral("Field codes: %f %F the selected items, %u %U as URIs, %d the folder shown"), this);
    codes->setObjectName(QStringLiteral("lblFieldCodes"));
    auto *left = new QVBoxLayout;
    left->addWidget(m_grid, 1);
    left->addWidget(codes);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(496, 244);
    load();
}

void UserToolsDialog::load()
{
    for (int row = 0; row < UserToolCount; ++row) {
        const QString stored = m_settings->readString(userToolKey(row + 1));
        // An empty setting gives an empty row. Any other text is split, and a lone separator also
        // gives two empty cells.
        const UserTool tool = stored.isEmpty() ? UserTool() : parseUserTool(stored);
        m_grid->setItem(row, 0, new QTableWidgetItem(tool.description));
        m_grid->setItem(row, 1, new QTableWidgetItem(tool.command));
    }
    m_grid->setCurrentCell(0, 0);
}

void UserToolsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const int width = m_grid->viewport()->width();
    // The width is set on show, when the viewport has its real width. The description gets 40
    // percent and the stretched command column takes the rest, so 400 pixels give 160 and 240.
    m_grid->setColumnWidth(0, qRound(width * 0.4));
}

QString UserToolsDialog::cell(int row, int column) const
{
    const QTableWidgetItem *item = m_grid->item(row, column);
    // Control characters are taken out before the check and the write, so a cell holding only such
    // characters counts as blank.
    return item ? withoutControls(item->text()) : QString();
}

void UserToolsDialog::store()
{
    // A cell still being edited counts with what it holds.
    if (QWidget *editor = m_grid->focusWidget(); editor && editor != m_grid)
        m_grid->setFocus();
    for (int row = 0; row < UserToolCount; ++row) {
        // All nine rows are checked before anything is written, so one incomplete row leaves every
        // setting unchanged.
        if (isIncompleteRow(cell(row, 0), cell(row, 1))) {
            widgets::AppMessageBox(QStringLiteral("You have entered one or more tools with\neither the "
                                                  "description or command blank"),
                                   QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
            return;
        }
    }
    for (int row = 0; row < UserToolCount; ++row)
        m_settings->setString(userToolKey(row + 1), storeUserTool(cell(row, 0), cell(row, 1)));
    accept();
}

void UserToolsDialog::browse()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    widgets::FileDialogRequest request;
    request.kind = widgets::FileDialogRequest::OpenFile;
    const QString picked = widgets::chooseFile(request, this);
    // An empty result leaves the command as it was.
    if (!picked.isEmpty())
        m_grid->setItem(row, 1, new QTableWidgetItem(picked));
}

void UserToolsDialog::deleteRow()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    m_grid->removeRow(row);
    // removeRow shifts the rows below up by one. The new last row gets empty items, keeping the
    // grid at nine rows with an item in every cell, so cell and store read it as an empty tool.
    m_grid->insertRow(UserToolCount - 1);
    m_grid->setItem(UserToolCount - 1, 0, new QTableWidgetItem);
    m_grid->setItem(UserToolCount - 1, 1, new QTableWidgetItem);
}

} // namespace tools
