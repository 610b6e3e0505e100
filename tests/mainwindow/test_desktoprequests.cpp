// What other programs ask for (folders, items, properties), shown in the main window.
#include "mainfixture.h"

#include "app/ui/application.h"
#include "app/ui/desktoprequests.h"
#include "app/ui/windowactivation.h"
#include "explorer/ui/filelistview.h"
#include "fileops/ui/propertiesdialog.h"
#include "tempfixture.h"

#include <QApplication>

// Each test starts a fresh main window on default settings and destroys it in cleanup, so window
// counts start from the one explorer window the main window opens with.
class TestDesktopRequests : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> m;

private slots:
    void init()
    {
        // Redirects QStandardPaths to test locations, so the settings file written next is not the
        // user's.
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        m = startMain();
        // Made active so that the focus checks that follow can pass.
        QApplication::setActiveWindow(m.get());
    }
    void cleanup() { m.reset(); }

    void itemsSelectedInTheirFolder()
    {
        TempTree t;
        const QString a = t.file(QStringLiteral("a.txt"));
        t.file(QStringLiteral("b.txt"));
        const QString sub = t.dir(QStringLiteral("sub"));
        t.file(QStringLiteral("sub/inner"));
        const QString other = t.file(QStringLiteral("sub/other"));

        // A folder is selected in its parent, not opened; items of one folder share a window.
        desktoprequests::showItems(*m, {a, sub + QLatin1Char('/'), other});
        QVERIFY(waitForListings(m.get()));
        // The startup window plus one per folder: a and sub share the temporary root, and other is
        // in sub.
        QCOMPARE(m->explorerWindows().size(), 3);
        ExplorerWindow *first = m->explorerWindows().at(1);
        QCOMPARE(first->folder(), t.root());
        // The order of selected paths is not fixed, so both sides are compared sorted.
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QTRY_COMPARE(sorted(first->selectedPaths()), (QStringList{a, sub}));
        ExplorerWindow *second = m->explorerWindows().at(2);
        // The window opened last, for sub, is the active one.
        QCOMPARE(m->activeExplorer(), second);
        QCOMPARE(second->folder(), sub);
        QTRY_COMPARE(second->selectedPaths(), QStringList{other});
        QTRY_VERIFY(second->list()->hasFocus());
    }

    void foldersUseAtMostFourWindows()
    {
        TempTree t;
        QStringList folders;
        for (int i = 1; i <= 5; ++i)
            folders << t.dir(QStringLiteral("f%1").arg(i));
        desktoprequests::showFolders(*m, folders);
        QVERIFY(waitForListings(m.get()));
        QStringList shown;
        for (ExplorerWindow *w : m->explorerWindows())
            shown << w->folder();
        // The restored window and three new ones; the last two folders went to the active one.
        QCOMPARE(shown.size(), 4);
        // Windows 1 and 2 took f1 and f2; the third new window, the active one, ends on f5.
        QCOMPARE(shown.mid(1, 2), folders.mid(0, 2));
        QCOMPARE(m->activeExplorer()->folder(), folders.last());
        // The keyboard is in the list, so Select All and Copy take the folder's items.
        QTRY_VERIFY(m->activeExplorer()->list()->hasFocus());
    }

    void pathsSplitIntoFoldersAndItems()
    {
        TempTree t;
        const QString folder = t.dir(QStringLiteral("d"));
        const QString file = t.file(QStringLiteral("d/x"));
        // The file is given before the folder, yet the opened folder comes first: window 1 opens
        // d, and window 2 shows d with x selected.
        desktoprequests::showPaths(*m, {file, folder});
        QVERIFY(waitForListings(m.get()));
        QCOMPARE(m->explorerWindows().size(), 3);
        QCOMPARE(m->explorerWindows().at(1)->folder(), folder); // opened
        QCOMPARE(m->explorerWindows().at(2)->folder(), folder); // the file's folder, file selected
        QTRY_COMPARE(m->explorerWindows().at(2)->selectedPaths(), QStringList{file});
    }

    void minimizedWindowComesBack_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("folders") << QStringLiteral("folders");
        QTest::newRow("items") << QStringLiteral("items");
        QTest::newRow("properties") << QStringLiteral("properties");
    }
    void minimizedWindowComesBack()
    {
        // The user minimized the file manager; a browser's "Show in folder" must show it again.
        QFETCH(QString, request);
        TempTree t;
        const QString file = t.file(QStringLiteral("x"));
        m->showMinimized();
        QTRY_VERIFY(m->isMinimized());
        // A startup id ending in _TIME and digits, the form from which startupIds reads a time.
        const QString id = QStringLiteral("browser-1_TIME42");
        if (request == QLatin1String("folders"))
            desktoprequests::showFolders(*m, {t.root()}, id);
        else if (request == QLatin1String("items"))
            desktoprequests::showItems(*m, {file}, id);
        else
            desktoprequests::showProperties(*m, {file}, id);
        // Checked without waiting: the request call itself must restore the minimized window.
        QVERIFY(!m->isMinimized());
        QVERIFY(m->isVisible());
        // For properties, the dialog rather than the main window should come to the front.
        QWidget *front = request == QLatin1String("properties") ? QApplication::activeWindow() : m.get();
        QTRY_VERIFY(front && front->isActiveWindow());
        // Closed so the dialog does not outlive the test's main window.
        if (request == QLatin1String("properties"))
            front->close();
    }

    void startupIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<quint32>("time");
        QTest::addColumn<QByteArray>("remove"); // the message, without its closing NUL
        // The digits after _TIME at the end of the id give the time, 123456.
        QTest::newRow("with time") << QByteArray("gio-4711-host-1_TIME123456") << 123456u
                                   << QByteArray("remove: ID=\"gio-4711-host-1_TIME123456\"");
        QTest::newRow("no time") << QByteArray("token") << 0u << QByteArray("remove: ID=\"token\"");
        QTest::newRow("time not at the end")
            << QByteArray("a_TIME12b") << 0u << QByteArray("remove: ID=\"a_TIME12b\"");
        // 4294967296 does not fit in 32 bits, so no time is read and 0 is expected.
        QTest::newRow("time past 32 bits")
            << QByteArray("a_TIME4294967296") << 0u << QByteArray("remove: ID=\"a_TIME4294967296\"");
        // Inside the quoted ID, a quote and a backslash are each escaped with a backslash.
        QTest::newRow("quote and backslash")
            << QByteArray("a\"b\\c") << 0u << QByteArray("remove: ID=\"a\\\"b\\\\c\"");
    }
    void startupIds()
    {
        QFETCH(QByteArray, id);
        QFETCH(quint32, time);
        QFETCH(QByteArray, remove);
        QCOMPARE(windowactivation::startupTime(id), time);
        // The remove message ends with one NUL byte, added here to the expected text.
        QCOMPARE(windowactivation::startupRemoveMessage(id), remove + QByteArray(1, '\0')); // NUL-terminated
    }

    void properties()
    {
        TempTree t;
        // A 10-byte file; the dialog title is expected to be its name followed by " Properties".
        const QString a = t.file(QStringLiteral("report.txt"), 10);
        desktoprequests::showProperties(*m, {a});
        fileops::PropertiesDialog *dialog = nullptr;
        // The dialog is looked up among the top-level widgets, and only a visible one counts.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<fileops::PropertiesDialog *>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("report.txt Properties"));
        dialog->close();
    }
};

int main(int argc, char **argv)
{
    // The program's Application is built before the tests run, in place of the QTest main macro.
    Application app(argc, argv);
    TestDesktopRequests t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_desktoprequests.moc"
