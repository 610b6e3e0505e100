/*
 * Builds an editable include box and exclude box with labels and OK/Cancel buttons. Each showing
 * focuses the include box with its text selected. OK pushes each non-empty text onto the front of
 * its box's drop-down and then hands both texts to the target explorer window, if that window
 * still exists. clearFilters empties both texts and applies empty filters.
 */
#include "explorer/ui/filefilterdialog.h"
#include "widgets/dialogbuttons.h"

#include "explorer/ui/explorerwindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

FileFilterDialog::FileFilterDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFileFilters"));
    setWindowTitle(QStringLiteral("Select File Filters"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        // The history is ours to keep: newest first, duplicates kept, only on OK.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(36);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    Label1 = label("Label1", QStringLiteral("Include only files matching these specs:"));
    cboFilter = combo("cboFilter");
    Label4 = label("Label4", QStringLiteral("Exclude files matching these specs:"));
    cboExclude = combo("cboExclude");
    Label2 = label(
        "Label2",
        QStringLiteral("To enter mutliple file specs,separate with semicolons (example: *.exe;*.dll)."));
    Label3 = label("Label3", QStringLiteral("To include all files, leave both blank."));
    Label1->setBuddy(cboFilter);
    Label4->setBuddy(cboExclude);

    const widgets::DialogButtons buttons = widgets::makeOkCancel(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    connect(cmdOK, &QPushButton::clicked, this, &FileFilterDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &FileFilterDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cboFilter);
    layout->addSpacing(6);
    layout->addWidget(Label4);
    layout->addWidget(cboExclude);
    layout->addSpacing(6);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed single border
}

void FileFilterDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every showing, not just the first, so the include text is focused and selected each
    // time the dialog opens.
    onShow();
}

void FileFilterDialog::onShow()
{
    // The texts are not reset: the dialog shows what was entered last.
    cboFilter->setFocus(Qt::OtherFocusReason);
    cboFilter->lineEdit()->selectAll();
}

void FileFilterDialog::addToHistory(QComboBox *box)
{
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    // Inserting and clearing the index would otherwise emit signals for a passing state: an empty
    // or -1 current item.
    const QSignalBlocker block(box);
    // Nothing is checked against existing items, so typing "*.exe" and pressing OK twice leaves
    // two "*.exe" entries, the newest at index 0.
    box->insertItem(0, text);
    box->setCurrentIndex(-1); // a later insert must not move the edit text
    // Setting the index to -1 clears the edit text of an editable box, so the typed text is put
    // back for accept() to read.
    box->setEditText(text);
}

void FileFilterDialog::accept()
{
    addToHistory(cboFilter);
    addToHistory(cboExclude);
    const QString include = cboFilter->currentText();
    const QString exclude = cboExclude->currentText();
    // The local guard turns null if the window is destroyed, so applyFilters is only reached on a
    // live window, after the dialog has closed.
    QPointer<ExplorerWindow> target = m_target;
    QDialog::accept();
    if (target)
        target->applyFilters(include, exclude);
}

void FileFilterDialog::clearFilters(ExplorerWindow *child)
{
    cboFilter->setEditText(QString());
    cboExclude->setEditText(QString());
    // With no window given, only the edit texts are emptied.
    if (child) {
        child->applyFilters(QString(), QString());
        child->updateCaption();
    }
}
