// What other programs ask for (folders, items, properties), shown in the main window.
#include "mainfixture.h"

#include "app/ui/application.h"
#include "app/ui/desktoprequests.h"
#include "explorer/ui/filelistview.h"
#include "fileops/ui/propertiesdialog.h"
#include "tempfixture.h"

#include <QApplication>

class TestDesktopRequests : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> m;

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        m = startMain();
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
        QCOMPARE(m->explorerWindows().size(), 3);
        ExplorerWindow *first = m->explorerWindows().at(1);
        QCOMPARE(first->folder(), t.root());
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QTRY_COMPARE(sorted(first->selectedPaths()), (QStringList{a, sub}));
        ExplorerWindow *second = m->explorerWindows().at(2);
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
        QCOMPARE(shown.mid(1, 2), folders.mid(0, 2));
        QCOMPARE(m->activeExplorer()->folder(), folders.last());
    }

    void pathsSplitIntoFoldersAndItems()
    {
        TempTree t;
        const QString folder = t.dir(QStringLiteral("d"));
        const QString file = t.file(QStringLiteral("d/x"));
        desktoprequests::showPaths(*m, {file, folder});
        QVERIFY(waitForListings(m.get()));
        QCOMPARE(m->explorerWindows().size(), 3);
        QCOMPARE(m->explorerWindows().at(1)->folder(), folder); // opened
        QCOMPARE(m->explorerWindows().at(2)->folder(), folder); // the file's folder, file selected
        QTRY_COMPARE(m->explorerWindows().at(2)->selectedPaths(), QStringList{file});
    }

    void properties()
    {
        TempTree t;
        const QString a = t.file(QStringLiteral("report.txt"), 10);
        desktoprequests::showProperties(*m, {a});
        fileops::PropertiesDialog *dialog = nullptr;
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
    Application app(argc, argv);
    TestDesktopRequests t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_desktoprequests.moc"
