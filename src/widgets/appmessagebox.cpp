/*
 * Shows the program's modal message boxes, or hands them to an installed answerer instead. Both
 * functions build the same caption. They then either return the answerer's reply untouched or run
 * a QMessageBox parented to the active window. AppMessageBox maps the low four flag bits to
 * standard buttons and maps the pressed button back to a MessageResult. AppChoiceBox adds one push
 * button per caller-named answer and returns that answer's index.
 */
#include "widgets/appmessagebox.h"

#include "core/text/utility.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace widgets {

// Kept in a function-local static, so it exists before any test installs one; while it holds an
// empty function, real boxes are shown.
static MessageBoxAnswerer &answerer()
{
    static MessageBoxAnswerer a;
    return a;
}

void setMessageBoxAnswerer(MessageBoxAnswerer a)
{
    answerer() = std::move(a);
}

static QMessageBox::Icon iconFor(int flags)
{
    // The high nibble of the flags selects the icon and the low nibble the buttons; an icon value
    // not listed shows no icon.
    switch (flags & 0xF0) {
    case core::MbIconError:
        return QMessageBox::Critical;
    case core::MbIconQuestion:
        return QMessageBox::Question;
    case core::MbIconWarning:
        return QMessageBox::Warning;
    case core::MbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int AppMessageBox(const QString &message, const QString &title, int flags)
{
    // An empty title falls back to the program name, and either one is cut to 30 characters; the
    // answerer receives the cut caption too.
    const QString caption = (title.isEmpty() ? QStringLiteral("Quorvane") : title).left(30);
    if (answerer())
        return answerer()(message, caption, flags);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(message);
    box.setIcon(iconFor(flags));
    // Any button value not listed, zero included, gives a lone OK button.
    switch (flags & 0x0F) {
    case core::MbOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case core::MbYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case core::MbYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return core::IdOk;
    case QMessageBox::Yes:
        return core::IdYes;
    case QMessageBox::No:
        return core::IdNo;
    case QMessageBox::Cancel:
        return core::IdCancel;
    default:
        return core::IdCancel;
    }
}

int AppChoiceBox(const QString &message, const QString &title, int iconFlags, const QStringList &choices,
                 int defaultIndex, int cancelIndex)
{
    const QString caption = (title.isEmpty() ? QStringLiteral("Quorvane") : title).left(30);
    if (answerer())
        return answerer()(message, caption, (iconFlags & 0xF0) | MbChoices);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(message);
    box.setIcon(iconFor(iconFlags));
    QList<QPushButton *> buttons;
    for (int i = 0; i < choices.size(); ++i) {
        // The button row orders by role: one role for the answers keeps the caller's order.
        buttons << box.addButton(choices[i],
                                 i == cancelIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (i == defaultIndex)
            box.setDefaultButton(buttons.last());
    }
    // A cancel index outside the choices sets no escape button.
    if (cancelIndex >= 0 && cancelIndex < buttons.size())
        box.setEscapeButton(buttons[cancelIndex]);
    box.exec();
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    // When none of the listed buttons was clicked, cancelIndex is returned as given, even if it
    // lies outside the list.
    return chosen < 0 ? cancelIndex : chosen;
}

} // namespace widgets
