#include "widgets/appmessagebox.h"

#include "core/text/utility.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace widgets {

static MessageBoxAnswerer &answerer()
{
    static MessageBoxAnswerer a;
    return a;
}

void setMessageBoxAnswerer(MessageBoxAnswerer a)
{
    answerer() = std::move(a);
}

int AppMessageBox(const QString &message, const QString &title, int flags)
{
    const QString caption = (title.isEmpty() ? QStringLiteral("Quorvane") : title).left(30);
    if (answerer())
        return answerer()(message, caption, flags);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(message);
    switch (flags & 0xF0) {
    case core::MbIconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case core::MbIconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case core::MbIconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case core::MbIconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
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

} // namespace widgets
