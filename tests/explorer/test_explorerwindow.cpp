// An explorer window on its own, with no main window: its settings come in as values and
// everything it reports goes out through its signals.
#include "app/ui/application.h"
#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/gotofolderdialog.h"
#include "explorer/ui/statuspanels.h"
#include "mainfixture.h"
#include "preview/ui/previewwindow.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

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

QStringList locationPaths(ExplorerWindow *w)
{
    QStringList paths;
    for (int i = 0; i < w->location()->count(); ++i)
        paths << w->location()->itemData(i).toString();
    return paths;
}

// Types into the location box and presses Enter, as a user does.
void typeLocation(ExplorerWindow *w, const QString &text)
{
    QLineEdit *edit = w->location()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Whether the tree's current node is current and shown inside the tree's viewport.
bool currentNodeShown(explorer::FolderTreeView *tree, const QString &path)
{
    if (tree->currentPath() != path)
        return false;
    const QRect r = tree->visualRect(tree->currentIndex());
    const QRect vp = tree->viewport()->rect();
    return r.isValid() && vp.intersects(r) && r.top() >= vp.top() && r.bottom() <= vp.bottom();
}

// A folder far down the tree: 60 siblings before it at each of two levels.
QString deepFolder(const TempTree &t)
{
    for (int i = 0; i < 60; ++i) {
        t.dir(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
        t.dir(QStringLiteral("zz/b%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    return t.dir(QStringLiteral("zz/zhome/user/work"));
}

// Clears a test environment variable again when the test ends, also on failure.
struct EnvGuard
{
    QByteArray name, old;
    bool had;
    EnvGuard(const char *n, const QString &value)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, core::encodePath(value));
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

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

    void focusChangesReport()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 2048);
        t.file(QStringLiteral("b.txt"), 1024);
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
        QCOMPARE(cleared.size(), 1); // the list lost the focus to its own tree
        QVERIFY(w->statusPanels()->text(1).isEmpty());

        // Back in the list, the selection it still holds is counted in full.
        QSignalSpy selection(w.get(), &ExplorerWindow::selectionChanged);
        w->list()->currentView()->setFocus();
        QTRY_COMPARE(focus.last().at(0).value<widgets::FocusArea>(), widgets::FocusArea::List);
        w->list()->setSelected(rowOf(w.get(), "b.txt"), true);
        QTRY_VERIFY(!selection.isEmpty());
        QCOMPARE(selection.last().at(0).toInt(), 2);
        QCOMPARE(selection.last().at(1).toLongLong(), qint64(3072));
        QCOMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 2 items, 3KB"));
        w->list()->setSelected(rowOf(w.get(), "a.txt"), false);
        QTRY_COMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 1 item, 1KB"));

        w->location()->setFocus();
        QTRY_COMPARE(focus.last().at(0).value<widgets::FocusArea>(), widgets::FocusArea::Location);
        QCOMPARE(cleared.size(), 2);
    }

    // The selection text is the list's selection: it goes with the listing it belonged to,
    // however the window left it, and never counts what is not selected.
    void selectionTextFollowsTheList()
    {
        TempTree t;
        const QString a = t.dir(QStringLiteral("A"));
        t.file(QStringLiteral("A/one"), 5000);
        t.file(QStringLiteral("A/two"), 5000);
        t.file(QStringLiteral("A/three"), 5000);
        const QString b = t.dir(QStringLiteral("A/B"));
        t.file(QStringLiteral("A/B/inner"), 100);
        widgets::setMessageBoxAnswerer([](const QString &, const QString &, int) { return int(core::IdOk); });
        auto w = openWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(showFolder(w.get(), b));
        QSignalSpy selection(w.get(), &ExplorerWindow::selectionChanged);
        auto selectThree = [&] {
            for (const char *n : {"one", "two", "three"})
                w->list()->setSelected(rowOf(w.get(), n), true);
            QTRY_COMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 3 items, 15KB"));
        };
        auto noSelection = [&] {
            return w->statusPanels()->text(1).isEmpty() && w->selectedBytes() == 0 && !selection.isEmpty() &&
                   selection.last().at(0).toInt() == 0 && selection.last().at(1).toLongLong() == 0;
        };

        // Backspace from the list.
        QTest::keyClick(w->list()->currentView(), Qt::Key_Backspace);
        QVERIFY(QTest::qWaitFor([&] { return w->list()->folder() == a && !w->isFilling(); }));
        w->list()->currentView()->setFocus();
        selectThree();
        QTest::keyClick(w->list()->currentView(), Qt::Key_Backspace);
        QCOMPARE(w->folder(), t.root());
        QTRY_VERIFY(noSelection());

        // Another folder by navigation, then a typed folder that does not exist: the window
        // stays and its listing keeps its selection and text.
        QVERIFY(showFolder(w.get(), a));
        selectThree();
        QVERIFY(showFolder(w.get(), b));
        QTRY_VERIFY(noSelection());
        QVERIFY(showFolder(w.get(), a));
        selectThree();
        QVERIFY(!w->goToTypedFolder(t.path(QStringLiteral("missing"))));
        QCOMPARE(w->folder(), a);
        QTRY_COMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 3 items, 15KB"));
        QCOMPARE(w->list()->selectedCount(), 3);

        // A refill with new filters drops the selection and its text.
        w->applyFilters(QStringLiteral("t*"), QString());
        QTRY_VERIFY(noSelection());
        w->applyFilters(QString(), QString());
        QVERIFY(QTest::qWaitFor([&] { return !w->isFilling(); }));

        // A double-click into a folder: nothing is selected there yet.
        QAbstractItemView *view = w->list()->currentView();
        const QRect rect = view->visualRect(w->list()->model()->index(rowOf(w.get(), "B"), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_COMPARE(w->statusPanels()->text(1), QStringLiteral(" Selected: 1 item"));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(QTest::qWaitFor([&] { return w->list()->folder() == b && !w->isFilling(); }));
        QTest::qWait(20);
        QCOMPARE(w->list()->selectedCount(), 0);
        QVERIFY(noSelection());
        widgets::setMessageBoxAnswerer({});
    }

    // The filtered total counts the files the list's include specs keep (exclude masks aside).
    void filteredTotalFollowsTheIncludeSpecs_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QString>("total");
        QTest::newRow("names without a dot") << "*.*"
                                             << ""
                                             << "Total: 5 items, 7KB";
        QTest::newRow("an extension after another") << "*.txt"
                                                    << ""
                                                    << "Total: 4 items, 3KB";
        QTest::newRow("brackets") << "file[1].txt"
                                  << ""
                                  << "Total: 2 items, 1KB";
        QTest::newRow("masks left out of the sum") << "*.txt"
                                                   << "notes*"
                                                   << "Total: 3 items, 3KB";
    }
    void filteredTotalFollowsTheIncludeSpecs()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(QString, total);
        TempTree t;
        t.file(QStringLiteral("README"), 4096);
        t.file(QStringLiteral("notes.txt.txt"), 2048);
        t.file(QStringLiteral("file[1].txt"), 1024);
        t.file(QStringLiteral("file1.txt"), 0);
        t.dir(QStringLiteral("sub"));
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), t.root()));
        w->applyFilters(include, exclude);
        QVERIFY(QTest::qWaitFor([&] { return !w->isFilling(); }));
        QTRY_COMPARE(w->statusPanels()->text(0), total);
    }

    // The layout rule sizes the Details columns when the window is made and when it is
    // resized, nowhere else: a width the user set outlives selections, refreshes and listings.
    void columnWidthsStayUntilResize()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 10);
        t.file(QStringLiteral("b.txt"), 3000);
        const QString sub = t.dir(QStringLiteral("sub"));
        t.file(QStringLiteral("sub/c.txt"), 5);
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), t.root()));
        QHeaderView *header = w->list()->header();
        header->resizeSection(0, 123); // as dragging the divider does
        header->resizeSection(2, 77);
        auto kept = [&] { return header->sectionSize(0) == 123 && header->sectionSize(2) == 77; };

        QSignalSpy fill(w.get(), &ExplorerWindow::listFillComplete);
        w->list()->setSelected(rowOf(w.get(), "b.txt"), true);
        QTRY_VERIFY(!w->statusPanels()->text(1).isEmpty());
        QVERIFY(kept());
        w->refresh();
        QTRY_VERIFY(!fill.isEmpty());
        QVERIFY(kept());
        QVERIFY(showFolder(w.get(), sub));
        QVERIFY(kept());
        w->applyFilters(QStringLiteral("*.txt"), QStringLiteral("x*"));
        QVERIFY(QTest::qWaitFor([&] { return !w->isFilling(); }));
        QTest::qWait(50); // the filtered total arrives later and must not lay the columns out
        QVERIFY(kept());

        w->resize(900, 480);
        const double lw = w->list()->detailsView()->viewport()->width();
        QCOMPARE(header->sectionSize(0), int(std::nearbyint(lw * 0.35)));
        QCOMPARE(header->sectionSize(2), int(std::nearbyint(lw * 0.25)));
    }

    // The location box goes where Go To Folder goes, lists the folders the window has shown
    // with their icons, and stays put on a folder that does not exist.
    void locationBox()
    {
        TempTree t;
        const QString home = t.dir(QStringLiteral("home"));
        const QString x = t.dir(QStringLiteral("home/x"));
        const QString sub = t.dir(QStringLiteral("home/x/sub"));
        EnvGuard homeEnv("HOME", home);
        QList<QString> messages;
        widgets::setMessageBoxAnswerer([&](const QString &text, const QString &caption, int flags) {
            messages << text + QLatin1Char('|') + caption + QLatin1Char('|') + QString::number(flags);
            return int(core::IdOk);
        });
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir::rootPath())); // relative paths must not mean the process's folder
        auto w = openWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(showFolder(w.get(), t.root()));
        auto landsOn = [&](const QString &path) {
            return QTest::qWaitFor([&] { return w->folder() == path && w->list()->folder() == path; }, 5000);
        };

        typeLocation(w.get(), QStringLiteral("~"));
        QVERIFY(landsOn(home));
        typeLocation(w.get(), QStringLiteral("$HOME/x"));
        QVERIFY(landsOn(x));
        typeLocation(w.get(), QStringLiteral("sub"));
        QVERIFY(landsOn(sub));
        QCOMPARE(w->location()->currentText(), sub);
        typeLocation(w.get(), QStringLiteral(".."));
        QVERIFY(landsOn(x));
        // A folder typed in full is not completed to a visited folder below it.
        typeLocation(w.get(), home);
        QVERIFY(landsOn(home));
        typeLocation(w.get(), x);
        QVERIFY(landsOn(x));
        QVERIFY(messages.isEmpty());

        typeLocation(w.get(), QStringLiteral("nowhere"));
        QCOMPARE(messages,
                 (QList<QString>{
                     QStringLiteral("This folder does not exist|Error|%1").arg(int(core::MbIconWarning))}));
        QCOMPARE(w->folder(), x);
        QCOMPARE(w->list()->folder(), x);
        QCOMPARE(w->location()->currentText(), x);

        // The drop-down: the folders shown, the latest first, each once, with the folder's icon.
        QCOMPARE(locationPaths(w.get()), (QStringList{x, home, sub, t.root()}));
        QCOMPARE(w->location()->itemText(2), sub);
        for (int i = 0; i < w->location()->count(); ++i)
            QCOMPARE(w->location()->itemIcon(i).name(), QStringLiteral("folder"));
        // Picking an entry goes there.
        w->location()->setCurrentIndex(2);
        Q_EMIT w->location()->activated(2);
        QVERIFY(landsOn(sub));
        QCOMPARE(locationPaths(w.get()), (QStringList{sub, x, home, t.root()}));

        QDir::setCurrent(cwd);
        widgets::setMessageBoxAnswerer({});
    }

    // Go To Folder and the location box share one rule.
    void goToFolderDialogGoesTheSameWay()
    {
        TempTree t;
        const QString x = t.dir(QStringLiteral("x"));
        EnvGuard var("QV_TEST_PLACE", t.root());
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), t.root()));
        GoToFolderDialog dialog(w.get());
        dialog.txtFolder->setText(QStringLiteral("$QV_TEST_PLACE/x"));
        dialog.cmdOK->click();
        QCOMPARE(w->folder(), x);
    }

    // The preview keeps its file while the user works in the preview's own boxes; only a
    // move inside the explorer window (to its tree or location box) empties it.
    void previewStaysWhenFocusLeavesTheWindow()
    {
        TempTree t;
        const QString text = t.file(QStringLiteral("notes.txt"), 0, "find me in here\n");
        core::SettingsStore settings(QStringLiteral("frmMain"), core::mainFormSettings());
        QWidget frame; // stands for the main window's window area
        auto *layout = new QHBoxLayout(&frame);
        auto *w = new ExplorerWindow({}, &frame);
        auto *preview = new PreviewWindow(&settings, &frame);
        layout->addWidget(w);
        layout->addWidget(preview);
        connect(w, &ExplorerWindow::previewRequested, preview, &PreviewWindow::ShowPreview);
        connect(w, &ExplorerWindow::previewCleared, preview, &PreviewWindow::ClearPreview);
        frame.resize(1200, 500);
        frame.show();
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QVERIFY(showFolder(w, t.root()));
        QSignalSpy cleared(w, &ExplorerWindow::previewCleared);

        w->list()->currentView()->setFocus();
        QTRY_VERIFY(w->list()->currentView()->hasFocus());
        w->list()->setSelected(rowOf(w, "notes.txt"), true);
        QTRY_COMPARE(preview->windowTitle(), QStringLiteral("Preview - ") + text);
        QTRY_VERIFY(preview->cboFind->isVisible());

        QTest::mouseClick(preview->cboFind, Qt::LeftButton);
        QTRY_VERIFY(preview->cboFind->hasFocus());
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(preview->windowTitle(), QStringLiteral("Preview - ") + text);
        QVERIFY(preview->cboFind->isVisible());
        QTest::keyClicks(preview->cboFind, QStringLiteral("find"));
        QCOMPARE(preview->cboFind->currentText(), QStringLiteral("find"));

        // Back to the list, then into its own tree: that empties the preview.
        w->list()->currentView()->setFocus();
        QTRY_VERIFY(w->list()->currentView()->hasFocus());
        w->tree()->setFocus();
        QTRY_COMPARE(cleared.size(), 1);
        QCOMPARE(preview->windowTitle(), QStringLiteral("Preview"));
    }

    // A folder whose name is not UTF-8 stays shown when its contents change, and is found
    // as the nearest parent when a folder below it goes.
    void watchedFolderWithByteName()
    {
        TempTree t;
        const QByteArray bytes = core::encodePath(t.root()) + "/odd\xff\xfe";
        QVERIFY(::mkdir(bytes.constData(), 0755) == 0);
        const QString odd = core::decodePath(bytes);
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), odd));
        QCOMPARE(w->list()->count(), 0);
        const QByteArray inner = bytes + "/new\xff.txt";
        const int fd = ::open(inner.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "abc", 3), 3);
        ::close(fd);
        QTRY_COMPARE(w->list()->count(), 1);
        QCOMPARE(w->list()->model()->fullPath(0), core::decodePath(inner));
        QTest::qWait(300);
        QCOMPARE(w->folder(), odd);
        QCOMPARE(w->list()->folder(), odd);

        // A folder below it that goes away leaves the window on it, its nearest parent.
        const QByteArray below = bytes + "/gone\xff";
        QVERIFY(::mkdir(below.constData(), 0755) == 0);
        QVERIFY(showFolder(w.get(), core::decodePath(below)));
        QVERIFY(::rmdir(below.constData()) == 0);
        QTRY_COMPARE(w->folder(), odd);
        QTRY_COMPARE(w->list()->folder(), odd);
        ::unlink(inner.constData());
        ::rmdir(bytes.constData());
    }

    // The tree shows the current folder: after a move and after the start of a main window
    // on a home folder far down the tree.
    void treeShowsTheCurrentFolder()
    {
        TempTree t;
        const QString deep = deepFolder(t);
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), deep));
        QTRY_VERIFY(currentNodeShown(w->tree(), deep));
        w->tree()->verticalScrollBar()->setValue(0);
        QVERIFY(showFolder(w.get(), t.path(QStringLiteral("zz/b59"))));
        QTRY_VERIFY(currentNodeShown(w->tree(), t.path(QStringLiteral("zz/b59"))));
        // A window shown after its move.
        ExplorerWindow hidden;
        hidden.resize(600, 300);
        hidden.navigateTo(deep);
        hidden.show();
        QTRY_VERIFY(currentNodeShown(hidden.tree(), deep));
    }

    void mainWindowStartsOnAShownHome()
    {
        TempTree t;
        const QString deep = deepFolder(t);
        EnvGuard homeEnv("HOME", deep);
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        auto m = startMain();
        QVERIFY(!m->explorerWindows().isEmpty());
        ExplorerWindow *w = m->explorerWindows().first();
        QCOMPARE(w->folder(), deep);
        QTRY_VERIFY(currentNodeShown(w->tree(), deep));
        QVERIFY(w->tree()->currentIndex().isValid());
        m.reset();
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

    // Hidden (dot) files and folders leave the list and the tree at once and come back, the
    // selection and the current item of the items still listed staying; a hidden folder gone
    // to by its path stays shown in the tree, and the filtered total leaves dot files out too.
    void hiddenItemsFollowTheSetting()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"), 1024);
        t.file(QStringLiteral("b.txt"), 1024);
        t.file(QStringLiteral(".profile"), 4096);
        t.dir(QStringLiteral("sub/.cache"));
        const QString git = t.dir(QStringLiteral(".git/objects"));
        auto w = openWindow();
        QVERIFY(showFolder(w.get(), t.root()));
        explorer::FileListView *list = w->list();
        explorer::FolderTreeView *tree = w->tree();
        auto listed = [&] {
            QStringList names;
            for (int r = 0; r < list->model()->rowCount(); ++r)
                names << list->model()->entry(r).name;
            names.sort();
            return names;
        };
        auto treeChildren = [&](const QString &path) {
            explorer::FolderTreeModel *model = tree->folderModel();
            const QModelIndex node = model->indexOfPath(path);
            model->fetchMore(node);
            QStringList names;
            for (int r = 0; r < model->rowCount(node); ++r)
                names << model->index(r, 0, node).data().toString();
            return names;
        };
        QCOMPARE(listed(), (QStringList{".git", ".profile", "a.txt", "b.txt", "sub"}));
        QCOMPARE(treeChildren(t.root()), (QStringList{".git", "sub"}));
        QCOMPARE(treeChildren(t.path(QStringLiteral("sub"))), QStringList{".cache"});
        tree->expand(tree->folderModel()->indexOfPath(t.path(QStringLiteral("sub"))));
        list->setSelected(rowOf(w.get(), "b.txt"), true);
        list->setSelected(rowOf(w.get(), ".profile"), true);
        list->selectionModel()->setCurrentIndex(list->model()->index(rowOf(w.get(), "b.txt"), 0),
                                                QItemSelectionModel::NoUpdate);

        ExplorerSettings hidden;
        hidden.showHidden = false;
        w->applySettings(hidden);
        QTRY_COMPARE(listed(), (QStringList{"a.txt", "b.txt", "sub"}));
        QCOMPARE(list->selectedRows(), QList<int>{rowOf(w.get(), "b.txt")});
        QCOMPARE(list->selectionModel()->currentIndex().row(), rowOf(w.get(), "b.txt"));
        QTRY_COMPARE(w->statusPanels()->text(0), QStringLiteral("Total: 3 items, 2KB"));
        QCOMPARE(treeChildren(t.root()), QStringList{"sub"});
        QCOMPARE(treeChildren(t.path(QStringLiteral("sub"))), QStringList{});
        QCOMPARE(tree->currentPath(), t.root());
        // The total read again for exclude masks leaves the dot files out as the list does.
        w->applyFilters(QString(), QStringLiteral("a*"));
        QTRY_COMPARE(w->statusPanels()->text(0), QStringLiteral("Total: 2 items, 2KB"));
        w->applyFilters(QString(), QString());
        QVERIFY(QTest::qWaitFor([&] { return !w->isFilling(); }));

        // A hidden folder gone to by its path: its node is there and stays while it is shown.
        QVERIFY(showFolder(w.get(), git));
        QCOMPARE(tree->currentPath(), git);
        QCOMPARE(treeChildren(t.root()), (QStringList{".git", "sub"}));
        tree->refreshTree();
        QCOMPARE(tree->currentPath(), git);
        QVERIFY(showFolder(w.get(), t.root()));
        tree->refreshTree();
        QCOMPARE(treeChildren(t.root()), QStringList{"sub"});
        list->setSelected(rowOf(w.get(), "a.txt"), true);

        w->applySettings({});
        QTRY_COMPARE(listed(), (QStringList{".git", ".profile", "a.txt", "b.txt", "sub"}));
        QCOMPARE(list->selectedRows(), QList<int>{rowOf(w.get(), "a.txt")});
        QCOMPARE(treeChildren(t.root()), (QStringList{".git", "sub"}));
        QCOMPARE(treeChildren(t.path(QStringLiteral("sub"))), QStringList{".cache"});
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

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestExplorerWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_explorerwindow.moc"
