// The main window comes back where it was saved on any screen, here on a second monitor to
// the right of the primary one (the offscreen platform is given two screens).
#include "mainfixture.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryFile>

class TestPlacement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    void placement_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("on the second monitor")
            << QJsonObject{{"Left", 2100}, {"Top", 120}, {"Width", 900}, {"Height", 600}}
            << QRect(2100, 120, 900, 600);
        QTest::newRow("on the primary monitor")
            << QJsonObject{{"Left", 40}, {"Top", 30}, {"Width", 800}, {"Height", 500}}
            << QRect(40, 30, 800, 500);
        QTest::newRow("where no monitor is: centred on the primary one")
            << QJsonObject{{"Left", 5000}, {"Top", 120}, {"Width", 800}, {"Height", 500}}
            << QRect(QPoint(0, 0), QSize(800, 500)).translated(560, 290);
        QTest::newRow("larger than the second monitor: fitted to it")
            << QJsonObject{{"Left", 1950}, {"Top", 10}, {"Width", 3000}, {"Height", 2000}}
            << QRect(1920, 0, 1600, 1000);
    }

    void placement()
    {
        QFETCH(QJsonObject, saved);
        QFETCH(QRect, expected);
        writeMainSettings(saved);
        MainWindow m;
        QCOMPARE(m.geometry(), expected);
        m.close();
    }
};

int main(int argc, char **argv)
{
    // Two screens side by side: 1920x1080 primary, 1600x1000 to its right.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screens-XXXXXX.json"));
    if (!config.open())
        return 2;
    config.write(R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "second", "x": 1920, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestPlacement t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_placement.moc"
