#pragma once
// The OK / Cancel row the program's small dialogs share.
#include <QHBoxLayout>
#include <QPushButton>

namespace widgets {

struct DialogButtons
{
    QPushButton *ok;
    QPushButton *cancel;
    QHBoxLayout *row; // right-aligned, OK first; add it to the dialog's layout
};

// Makes "OK" (the default button, objectName cmdOK) and "Cancel" (cmdCancel) on `parent`.
inline DialogButtons makeOkCancel(QWidget *parent)
{
    DialogButtons b;
    b.ok = new QPushButton(QStringLiteral("OK"), parent);
    b.ok->setObjectName(QStringLiteral("cmdOK"));
    b.ok->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    b.cancel->setObjectName(QStringLiteral("cmdCancel"));
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.row->addWidget(b.ok);
    b.row->addWidget(b.cancel);
    return b;
}

} // namespace widgets
