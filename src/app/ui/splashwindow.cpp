#include "app/ui/splashwindow.h"

#include "app/ui/mainwindow.h"
#include "core/version.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

QPixmap SplashWindow::picture()
{
    QPixmap pm(405, 198);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(4, 4, 397, 190), 28, 28);
    QLinearGradient g(0, 0, 0, 198);
    g.setColorAt(0, QColor(0, 140, 170));
    g.setColorAt(1, QColor(0, 70, 110));
    p.fillPath(shape, g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 40, 405, 70), Qt::AlignCenter, QString::fromLatin1(core::ProgramName));
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 120, 405, 30), Qt::AlignCenter,
               QStringLiteral("Version ") + QString::fromLatin1(core::ProgramVersion));
    return pm;
}

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture())
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(405, 198);
    // The window's outline is cut to the picture's opaque pixels.
    setMask(m_picture.mask());
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void SplashWindow::closeWhenRestored(MainWindow *main)
{
    // Hidden at once: a deferred delete posted before the event loop runs may wait for good.
    QObject::connect(
        main, &MainWindow::windowsRestored, this,
        [this] {
            hide();
            deleteLater();
        },
        Qt::SingleShotConnection);
}
