// An explorer window on its own, with no main window: its settings come in as values and
// everything it reports goes out through its signals.
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/statuspanels.h"
#include "tempfixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(widgets::FocusArea)

namespace {

std::unique_ptr<ExplorerWindow> openWindow(const ExplorerSettings &settings = {})
{
    auto w = std::make_unique<ExplorerWindow>(settings);
    w->resize(700, 480);
    w->show();
    return w;
}

bool showFolder(ExplorerWindow *w, const QString &path)
{
    w->navigateTo(path);
    return QTest::qWaitFor([&] { return w->list()->folder() == path && !w->isFilling(); }, 10000);
}

int rowOf(ExplorerWindow *w, const char *name)
{
    return w->list()->model()->rowOfName(QLatin1String(name));
}

QAction *menuAction(ExplorerWindow *w, const char *name)
{
    return w->listMenu()->findChild<QAction *>(QLatin1String(name));
}

} // namespace

class TestExplorerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qRegisterMetaType<widgets::FocusArea>();
    }

    void selectionReportsCountBytesAndPreview()
    {
        TempTree t;
        const QString small = t.file(QStringLiteral("small.txt"), 500);
        const QString big = t.file(QStringLiteral("big.bin"), 3000);
        const QString sub = t.dir(QStringLiteral("sub"));
        auto w = openWindow();
        QSignalSpy folderChanged(w.get(), &ExplorerWindow::folderChanged);
        QVERIFY(showFolder(w.get(), t.root()));
        QVERIFY(!folderChanged.isEmpty());
        QCOMPARE(folderChanged.last().at(0).toString(), t.root());
        QCOMPARE(w->windowTitle(), t.root());
        QCOMPARE(w->statusPanels()->text(0), QStringLiteral("Total: 3 items, 3KB"));

        QSignalSpy selection(w.get(), &ExplorerWindow::selectionChanged);
        QSignalSpy preview(w.get(), &ExplorerWindow::previewRequested);
        QSignalSpy selected(w.get(), &ExplorerWindow::itemSelected);

        w->list()->setSelected(rowOf(w.get(), "small.txt"), true);
        w->list()->setSelected(rowOf(w.get(), "big.bin"), true);
        QTRY_VERIFY(!selection.isEmpty());
        // One report for the burst, with this window's count and byte total.
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.last().at(0).toInt(), 2);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(3500));
        QCOMPARE(w->selectedBytes(), qint64(3500));
        QCOMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 2 items, 3KB"));
        // The preview follows the item selected last; every selection reports its kind at once.
        QCOMPARE(preview.size(), 1);
        QCOMPARE(preview.last().at(0).toString(), big);
        QCOMPARE(preview.last().at(1).toBool(), false);
        QCOMPARE(preview.last().at(2).toLongLong(), qint64(3000));
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.first().at(0).toString(), small);

        w->list()->setSelected(rowOf(w.get(), "small.txt"), false);
        QTRY_COMPARE(selection.size(), 2);
        QCOMPARE(selection.last().at(0).toInt(), 1);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(3000));
        QCOMPARE(preview.size(), 1); // a deselection hands nothing over

        w->list()->setSelected(rowOf(w.get(), "sub"), true);
        QTRY_COMPARE(preview.size(), 2);
        QCOMPARE(preview.last().at(0).toString(), sub);
        QCOMPARE(preview.last().at(1).toBool(), true);
        QCOMPARE(preview.last().at(2).toLongLong(), qint64(0));
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(3000));
    }

    // Every view style picks whole items: what the list counts, reports and hands to the
    // commands is what the user clicked.
    void clicksSelectItemsInEveryStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("large icons") << int(explorer::FileListView::LargeIcons);
        QTest::newRow("small icons") << int(explorer::FileListView::SmallIcons);
        QTest::newRow("list") << int(explorer::FileListView::List);
        QTest::newRow("details") << int(explorer::FileListView::Details);
    }

    void clicksSelectItemsInEveryStyle()
    {
        QFETCH(int, style);
        TempTree t;
        const QString a = t.file(QStringLiteral("a.txt"), 100);
        const QString b = t.file(QStringLiteral("b.txt"), 2000);
        const QString c = t.file(QStringLiteral("c.txt"), 3000);
        auto w = openWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(showFolder(w.get(), t.root()));
        w->setViewStyle(style);
        explorer::FileListView *list = w->list();
        QCOMPARE(list->viewStyle(), style);
        QAbstractItemView *view = list->currentView();
        QVERIFY(view->isVisible());
        auto itemCentre = [&](const char *name) {
            return view->visualRect(list->model()->index(rowOf(w.get(), name), 0)).center();
        };
        QTRY_VERIFY(!view->visualRect(list->model()->index(rowOf(w.get(), "c.txt"), 0)).isEmpty());

        QSignalSpy selection(w.get(), &ExplorerWindow::selectionChanged);
        QSignalSpy preview(w.get(), &ExplorerWindow::previewRequested);
        QSignalSpy itemsMenu(list, &explorer::FileListView::itemsMenuRequested);
        QSignalSpy backgroundMenu(list, &explorer::FileListView::backgroundMenuRequested);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemCentre("b.txt"));
        QTRY_VERIFY(!selection.isEmpty());
        QCOMPARE(list->selectedCount(), 1);
        QCOMPARE(list->selectedPaths(), QStringList{b});
        QCOMPARE(selection.last().at(0).toInt(), 1);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(2000));
        QVERIFY(w->statusPanels()->text(1).startsWith(QStringLiteral(" Selected: 1 item,")));
        QTRY_COMPARE(preview.size(), 1);
        QCOMPARE(preview.last().at(0).toString(), b);
        QCOMPARE(preview.last().at(2).toLongLong(), qint64(2000));
        // A right-click on the picked item offers the item commands, not the folder's.
        Q_EMIT view->customContextMenuRequested(itemCentre("b.txt"));
        QCOMPARE(itemsMenu.size(), 1);
        QCOMPARE(backgroundMenu.size(), 0);

        selection.clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, itemCentre("a.txt"));
        QTRY_VERIFY(!selection.isEmpty());
        QCOMPARE(list->selectedCount(), 2);
        QCOMPARE(list->selectedPaths(), (QStringList{a, b}));
        QCOMPARE(selection.last().at(0).toInt(), 2);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(2100));
        QTRY_COMPARE(preview.last().at(0).toString(), a);

        // Shift extends from the last clicked item (a) to c, taking b along.
        selection.clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, itemCentre("c.txt"));
        QTRY_VERIFY(!selection.isEmpty());
        QCOMPARE(list->selectedPaths(), (QStringList{a, b, c}));
        QCOMPARE(selection.last().at(0).toInt(), 3);

        // A plain click starts over; Select All (the view's own key and the list's command) takes all.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, itemCentre("c.txt"));
        QTRY_COMPARE(list->selectedPaths(), QStringList{c});
        selection.clear();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(!selection.isEmpty());
        QCOMPARE(list->selectedCount(), 3);
        QCOMPARE(list->selectedPaths(), (QStringList{a, b, c}));
        QCOMPARE(selection.last().at(0).toInt(), 3);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(5100));
        list->deselectAll();
        QTRY_COMPARE(list->selectedCount(), 0);
        list->selectAll();
        QCOMPARE(list->selectedPaths(), (QStringList{a, b, c}));
    }

    // Backspace goes up from the list and the tree, but edits a typed location.
    void backspaceGoesUp()
    {
        TempTree t;
        const QString a = t.dir(QStringLiteral("A"));
        const QString b = t.dir(QStringLiteral("A/B"));
        const QString c = t.dir(QStringLiteral("A/B/C"));
        auto w = openWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(showFolder(w.get(), c));

        w->list()->currentView()->setFocus();
        QTRY_VERIFY(w->list()->currentView()->hasFocus());
        QTest::keyClick(w->list()->currentView(), Qt::Key_Backspace);
        QCOMPARE(w->folder(), b);

        w->setViewStyle(explorer::FileListView::LargeIcons);
        w->list()->currentView()->setFocus();
        QTRY_VERIFY(w->list()->currentView()->hasFocus());
        QTest::keyClick(w->list()->currentView(), Qt::Key_Backspace);
        QCOMPARE(w->folder(), a);

        w->tree()->setFocus();
        QTRY_VERIFY(w->tree()->hasFocus());
        QTest::keyClick(w->tree(), Qt::Key_Backspace);
        QCOMPARE(w->folder(), t.root());

        w->location()->setFocus();
        QTRY_VERIFY(w->location()->lineEdit()->hasFocus());
        w->location()->lineEdit()->end(false);
        const QString typed = w->location()->currentText();
        QTest::keyClick(w->location()->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(w->folder(), t.root());
        QCOMPARE(w->location()->currentText(), typed.chopped(1));
    }

    void focusChangesResetTheTotal()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 2048);
        auto w = openWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(showFolder(w.get(), t.root()));
        QSignalSpy focus(w.get(), &ExplorerWindow::focusChanged);
        QSignalSpy cleared(w.get(), &ExplorerWindow::previewCleared);

        w->list()->currentView()->setFocus();
        QTRY_VERIFY(!focus.isEmpty());
        QCOMPARE(focus.last().at(0).value<widgets::FocusArea>(), widgets::FocusArea::List);
        QCOMPARE(w->focusArea(), widgets::FocusArea::List);
        w->list()->setSelected(rowOf(w.get(), "a.txt"), true);
        QTRY_COMPARE(w->selectedBytes(), qint64(2048));

        w->tree()->setFocus();
        QTRY_COMPARE(focus.last().at(0).value<widgets::FocusArea>(), widgets::FocusArea::Tree);
        QVERIFY(!cleared.isEmpty()); // the list lost the focus
        QCOMPARE(w->selectedBytes(), qint64(0));
        QVERIFY(w->statusPanels()->text(1).isEmpty());

        w->location()->setFocus();
        QTRY_COMPARE(focus.last().at(0).value<widgets::FocusArea>(), widgets::FocusArea::Location);
    }

    // Each window keeps its own total: opening or using another one leaves it alone.
    void windowsKeepSeparateTotals()
    {
        TempTree t;
        t.file(QStringLiteral("one"), 1000);
        t.file(QStringLiteral("two"), 5000);
        auto a = openWindow();
        QVERIFY(showFolder(a.get(), t.root()));
        a->list()->setSelected(rowOf(a.get(), "two"), true);
        QTRY_COMPARE(a->selectedBytes(), qint64(5000));

        auto b = openWindow();
        QVERIFY(showFolder(b.get(), t.root()));
        QSignalSpy bSelection(b.get(), &ExplorerWindow::selectionChanged);
        b->list()->setSelected(rowOf(b.get(), "one"), true);
        QTRY_VERIFY(!bSelection.isEmpty());
        QCOMPARE(bSelection.last().at(1).toLongLong(), qint64(1000));
        QCOMPARE(b->selectedBytes(), qint64(1000));
        QCOMPARE(a->selectedBytes(), qint64(5000));
        QTRY_COMPARE(a->statusPanels()->text(1), QStringLiteral(" Selected: 1 item, 5KB"));
    }

    // The list's popup menu sorts, styles and refreshes its own window, not the one active.
    void popupActsOnItsOwnList()
    {
        TempTree t;
        t.file(QStringLiteral("b-small"), 10);
        t.file(QStringLiteral("a-large"), 4000);
        auto a = openWindow();
        auto b = openWindow();
        QVERIFY(showFolder(a.get(), t.root()));
        QVERIFY(showFolder(b.get(), t.root()));
        b->activate(); // the other window is the active one
        const int bSort = b->list()->sortMode();
        QSignalSpy style(a.get(), &ExplorerWindow::viewStyleChanged);

        menuAction(a.get(), "BySize1")->trigger();
        QCOMPARE(a->list()->sortMode(), 2);
        QCOMPARE(b->list()->sortMode(), bSort);
        QTRY_COMPARE(a->list()->model()->entry(0).name, QStringLiteral("b-small"));

        menuAction(a.get(), "ByName1")->trigger();
        QCOMPARE(a->list()->sortMode(), 1);
        QTRY_COMPARE(a->list()->model()->entry(0).name, QStringLiteral("a-large"));

        menuAction(a.get(), "LargeIcons1")->trigger();
        QCOMPARE(a->viewStyle(), int(explorer::FileListView::LargeIcons));
        QCOMPARE(b->viewStyle(), int(explorer::FileListView::Details));
        QCOMPARE(style.size(), 1);
        QCOMPARE(style.last().at(0).toInt(), int(explorer::FileListView::LargeIcons));

        t.file(QStringLiteral("c-new"), 1);
        menuAction(a.get(), "Refresh1")->trigger();
        QTRY_COMPARE(a->list()->count(), 3);

        // Paste and New stay off until the file commands take them.
        for (const char *name : {"Paste1", "Folder1", "Shortcut1"})
            QVERIFY2(!menuAction(a.get(), name)->isEnabled(), name);
    }

    void settingsAreValues()
    {
        TempTree t;
        t.file(QStringLiteral("file"), 1);
        t.dir(QStringLiteral("folder"));
        ExplorerSettings settings;
        settings.hideFolders = true;
        settings.gridLines = true;
        settings.font = QFont(QStringLiteral("DejaVu Sans"), 15);
        auto w = openWindow(settings);
        QVERIFY(showFolder(w.get(), t.root()));
        QCOMPARE(w->list()->count(), 1);
        QVERIFY(w->list()->gridLines());
        QCOMPARE(w->tree()->font().pointSize(), 15);

        w->applySettings({});
        QTRY_COMPARE(w->list()->count(), 2);
        QVERIFY(!w->list()->gridLines());
    }

    void historyMovesReport()
    {
        TempTree t;
        const QString a = t.dir(QStringLiteral("A")), b = t.dir(QStringLiteral("B"));
        auto w = openWindow();
        QSignalSpy activated(w.get(), &ExplorerWindow::activated);
        w->activate();
        QCOMPARE(activated.size(), 1);
        QVERIFY(showFolder(w.get(), a));
        QVERIFY(showFolder(w.get(), b));
        QVERIFY(w->history().canBack());

        QSignalSpy history(w.get(), &ExplorerWindow::historyChanged);
        w->goBack();
        QCOMPARE(w->folder(), a);
        QCOMPARE(history.size(), 1);
        QVERIFY(w->history().canForward());
        w->goForward();
        QCOMPARE(w->folder(), b);
        QVERIFY(!w->history().canForward());
        w->goUp();
        QCOMPARE(w->folder(), t.root());
    }
};

QTEST_MAIN(TestExplorerWindow)
#include "test_explorerwindow.moc"
