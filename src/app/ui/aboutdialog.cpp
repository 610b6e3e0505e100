#include "app/ui/aboutdialog.h"

#include "core/version.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 147);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 255));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QString::fromLatin1(core::ProgramName), this);
    name->setObjectName(QStringLiteral("lblName"));
    QFont nf = f;
    nf.setBold(true);
    nf.setPixelSize(16);
    name->setFont(nf);
    QPalette np = name->palette();
    np.setColor(QPalette::WindowText, QColor(0, 0, 128));
    name->setPalette(np);
    name->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(core::ProgramVersion), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    QFont vf = f;
    vf.setBold(true);
    vf.setPixelSize(12);
    version->setFont(vf);
    version->setAlignment(Qt::AlignCenter);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    ok->setFixedSize(75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

void AboutDialog::execute(QWidget *parent)
{
    AboutDialog box(parent);
    box.exec();
}
