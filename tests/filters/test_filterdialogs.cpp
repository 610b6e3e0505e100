// File Filter, No Filter, the Arrange Icons menu and Go To Folder, driven on a real main
// window offscreen.
#include "mainfixture.h"

#include "app/ui/application.h"
#include "core/text/utility.h"
#include "explorer/ui/filefilterdialog.h"
#include "explorer/ui/filelistview.h"
#include "explorer/ui/foldertreeview.h"
#include "explorer/ui/gotofolderdialog.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// One message box as the answerer received it: its text, caption and flag bits.
struct Message
{
    QString text, caption;
    int flags;
};

// Lists a combo box's entries from top to bottom, which here is its history.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// One main window, built in initTestCase and destroyed in cleanupTestCase, serves every case, so a
// case that leaves filter text in the shared dialog clears it at its end.
class TestFilterDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> m;
    QList<Message> messages;

    // The first explorer window, which is what most cases navigate.
    ExplorerWindow *child() { return m->explorerWindows().first(); }
    bool go(const QString &path)
    {
        child()->navigateTo(path);
        // Returns whether the listings finished, so a caller can QVERIFY the navigation.
        return waitForListings(m.get());
    }
    // Names in model row order, which is the display order; by default from the first window.
    QStringList listed(ExplorerWindow *c = nullptr)
    {
        QStringList names;
        auto *model = (c ? c : child())->list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->entry(r).name;
        return names;
    }
    // The filter dialog the main window's filter commands own.
    FileFilterDialog *filterDialog() const
    {
        // FindDirectChildrenOnly finds the dialog only when it is a direct child of the main
        // window, as fileFilterDialog checks.
        return m->findChild<FileFilterDialog *>(QStringLiteral("frmFileFilters"), Qt::FindDirectChildrenOnly);
    }
    // Triggers `action` and, once its modal dialog is up, lets `drive` work on it. A dialog
    // that `drive` leaves open is rejected, so a failing test never hangs.
    bool withDialog(QAction *action, const std::function<void(QDialog *)> &drive)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        // The timer fires inside the modal dialog's own event loop, because trigger() blocks there
        // until the dialog closes.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Any modal QDialog counts; until one is up, the poll keeps waiting.
            if (!d)
                return;
            poll.stop();
            seen = true;
            drive(d);
            if (d->isVisible())
                d->reject();
        });
        poll.start();
        action->trigger();
        // If the command opened no dialog, trigger() has already returned, and the poll is stopped
        // here with seen still false.
        poll.stop();
        // OK may refilter or navigate, so the listings are awaited before the caller checks them.
        waitForListings(m.get());
        return seen;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        writeMainSettings({});
        // Every message box is logged and answered OK, so none blocks the offscreen run.
        widgets::setMessageBoxAnswerer([this](const QString &text, const QString &caption, int flags) {
            messages << Message{text, caption, flags};
            return int(core::IdOk);
        });
        m = startMain();
        QVERIFY(!m->explorerWindows().isEmpty());
        // Every command the cases trigger must be present and enabled from the start.
        for (QAction *a : {m->command("actFileFilter"), m->command("actNoFilter"), m->command("GoToFolder1")})
            QVERIFY2(m->isAvailable(a) && a->isEnabled(), qPrintable(a->objectName()));
    }
    void cleanupTestCase()
    {
        m.reset();
        widgets::setMessageBoxAnswerer({});
    }
    // Each case counts only its own messages.
    void init() { messages.clear(); }

    // a.txt, b.txt, c.doc and the folder sub; "*.txt" with the exclusion "A*" keeps only b.txt, so
    // the exclusion also matches the lower-case a.txt, and the folder is listed first, whatever
    // the filter.
    void fileFilterDialog()
    {
        TempTree t;
        for (const char *n : {"a.txt", "b.txt", "c.doc"})
            t.file(QLatin1String(n));
        t.dir(QStringLiteral("sub"));
        QVERIFY(go(t.root()));
        FileFilterDialog *dialog = filterDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parent(), m.get());

        // OK applies both texts and records each in its history.
        QVERIFY(withDialog(m->command("actFileFilter"), [&](QDialog *d) {
            QCOMPARE(d, dialog);
            QCOMPARE(d->windowTitle(), QStringLiteral("Select File Filters"));
            QTRY_VERIFY(dialog->cboFilter->hasFocus());
            dialog->cboFilter->setEditText(QStringLiteral("*.txt"));
            dialog->cboExclude->setEditText(QStringLiteral("A*"));
            dialog->cmdOK->click();
        }));
        QCOMPARE(listed(), (QStringList{"sub", "b.txt"}));
        QVERIFY(child()->windowTitle().contains(QLatin1String("*.txt")));
        // Each history holds the text applied by OK.
        QCOMPARE(itemsOf(dialog->cboFilter), QStringList{"*.txt"});
        QCOMPARE(itemsOf(dialog->cboExclude), QStringList{"A*"});

        // Cancel leaves the filters alone; the typed text comes back and the next OK applies it.
        QVERIFY(withDialog(m->command("actFileFilter"), [&](QDialog *) {
            QCOMPARE(dialog->cboFilter->currentText(), QStringLiteral("*.txt"));
            dialog->cboFilter->setEditText(QStringLiteral("*.doc"));
            dialog->cmdCancel->click();
        }));
        QCOMPARE(listed(), (QStringList{"sub", "b.txt"}));
        QVERIFY(withDialog(m->command("actFileFilter"), [&](QDialog *) {
            QCOMPARE(dialog->cboFilter->currentText(), QStringLiteral("*.doc"));
            dialog->cmdOK->click();
        }));
        QCOMPARE(listed(), (QStringList{"sub", "c.doc"}));
        // The newest entry comes first: "*.doc" above "*.txt".
        QCOMPARE(itemsOf(dialog->cboFilter), (QStringList{"*.doc", "*.txt"}));
        QCOMPARE(itemsOf(dialog->cboExclude), (QStringList{"A*", "A*"})); // duplicates kept

        // No Filter empties the boxes, keeps the histories and shows everything again.
        m->command("actNoFilter")->trigger();
        QVERIFY(waitForListings(m.get()));
        // Four rows: the three files and sub.
        QCOMPARE(listed().size(), 4);
        QVERIFY(dialog->cboFilter->currentText().isEmpty() && dialog->cboExclude->currentText().isEmpty());
        QCOMPARE(dialog->cboFilter->count(), 2);
        // Without a filter, the window title is just the folder path.
        QCOMPARE(child()->windowTitle(), t.root());

        // OK with both boxes empty adds nothing to the histories.
        QVERIFY(withDialog(m->command("actFileFilter"), [&](QDialog *) { dialog->cmdOK->click(); }));
        QCOMPARE(dialog->cboFilter->count(), 2);
        QCOMPARE(dialog->cboExclude->count(), 2);
        QVERIFY(messages.isEmpty());
    }

    // Two windows show the same folder; the filter set while the second one is active must change
    // only that window.
    void filtersBelongToTheirWindow()
    {
        TempTree t;
        t.file(QStringLiteral("a.txt"));
        t.file(QStringLiteral("b.doc"));
        QVERIFY(go(t.root()));
        m->newWindow();
        QTRY_COMPARE(m->explorerWindows().size(), 2);
        ExplorerWindow *second = m->explorerWindows().at(1);
        second->navigateTo(t.root());
        QVERIFY(waitForListings(m.get()));
        QTRY_COMPARE(m->activeExplorer(), second);
        QVERIFY(withDialog(m->command("actFileFilter"), [&](QDialog *) {
            filterDialog()->cboFilter->setEditText(QStringLiteral("*.doc"));
            filterDialog()->cmdOK->click();
        }));
        QCOMPARE(listed(second), QStringList{"b.doc"});
        QCOMPARE(listed(child()).size(), 2);
        QVERIFY(child()->list()->fileFilter().isEmpty());
        // The explorer window sits in an MDI subwindow, so closing its parent closes the window.
        second->parentWidget()->close();
        QTRY_COMPARE(m->explorerWindows().size(), 1);
        // The dialog is shared, so "*.doc" would otherwise still be in its box for the next case.
        filterDialog()->cboFilter->setEditText(QString());
    }

    void refusedWhilePreviewHighlighted()
    {
        // Any MDI child that is not an explorer window stands for the preview window here.
        auto *other = new QWidget;
        QMdiSubWindow *sub = m->mdiArea->addSubWindow(other);
        sub->show();
        m->mdiArea->setActiveSubWindow(sub);
        QTRY_COMPARE(m->mdiArea->currentSubWindow(), sub);
        // Text put in the box beforehand shows that a refused command leaves the box as it was.
        filterDialog()->cboFilter->setEditText(QStringLiteral("*.kept"));

        // False means no dialog ever opened: the command was refused before showing one.
        QVERIFY(!withDialog(m->command("actFileFilter"), [](QDialog *) {}));
        m->command("actNoFilter")->trigger();
        // One warning for each of the two commands: set filter and remove filter.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].text,
                 QStringLiteral("You cannot set a file filter while the preview window is "
                                "highlighted.\nPlease click on a file window then try again."));
        QCOMPARE(messages[1].text,
                 QStringLiteral("You cannot remove a file filter while the preview window is "
                                "highlighted.\nPlease click on a file window then try again."));
        for (const Message &msg : messages) {
            QCOMPARE(msg.caption, QStringLiteral("Error"));
            QCOMPARE(msg.flags, int(core::MbIconWarning));
        }
        QCOMPARE(filterDialog()->cboFilter->currentText(), QStringLiteral("*.kept"));
        sub->close();
        delete sub;
        // Later cases need an explorer window active again.
        QTRY_VERIFY(m->activeExplorer());
        filterDialog()->cboFilter->setEditText(QString());
    }

    // Files of 300 and 10 bytes and a folder; By Size sets sort mode 2, and the -2 step below
    // shows that the negative value is the descending order.
    void arrangeIconsMenu()
    {
        TempTree t;
        t.file(QStringLiteral("big"), 300);
        t.file(QStringLiteral("small"), 10);
        t.dir(QStringLiteral("sub"));
        QVERIFY(go(t.root()));
        explorer::FileListView *list = child()->list();
        // sortComplete is counted so the test can tell that choosing By Size a second time starts
        // no sort.
        QSignalSpy sorted(list->model(), &explorer::FileListModel::sortComplete);
        m->command("BySize1")->trigger();
        QTRY_COMPARE(listed(), (QStringList{"sub", "small", "big"}));
        QCOMPARE(list->sortMode(), 2);
        // Choosing the current order again does nothing.
        QTRY_VERIFY(sorted.count() > 0);
        sorted.clear();
        m->command("BySize1")->trigger();
        // A missing signal cannot be awaited with QTRY, so the test waits a fixed 200 ms and then
        // checks that none came.
        QTest::qWait(200);
        QCOMPARE(sorted.count(), 0);
        // From descending, By Size sorts ascending again.
        list->setSortMode(-2);
        QTRY_COMPARE(listed(), (QStringList{"sub", "big", "small"}));
        m->command("BySize1")->trigger();
        QTRY_COMPARE(listed(), (QStringList{"sub", "small", "big"}));
        // The order survives a change of folder.
        TempTree other;
        other.file(QStringLiteral("x"), 5);
        other.file(QStringLiteral("y"), 1);
        QVERIFY(go(other.root()));
        QCOMPARE(list->sortMode(), 2);
        QCOMPARE(listed(), (QStringList{"y", "x"}));
        m->command("ByExtension1")->trigger();
        QTRY_COMPARE(list->sortMode(), 0);
        m->command("ByName1")->trigger();
        QTRY_COMPARE(list->sortMode(), 1);
    }

    void goToFolder_data()
    {
        // "@" stands for the temporary folder; an empty landsOn means an error is expected and the
        // window stays on the folder.
        QTest::addColumn<QString>("typed"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("landsOn");
        QTest::newRow("absolute") << "@/sub"
                                  << "@/sub";
        QTest::newRow("trailing slash") << "@/sub/deep/"
                                        << "@/sub/deep";
        QTest::newRow("relative to the window's folder") << "sub/deep"
                                                         << "@/sub/deep";
        // Typed in another letter case, the path lands on the folder's real spelling.
        QTest::newRow("other letter case") << "@/SUB"
                                           << "@/sub";
        QTest::newRow("missing folder") << "@/missing"
                                        << "";
        QTest::newRow("a file") << "@/plain.txt"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void goToFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, landsOn);
        TempTree t;
        t.dir(QStringLiteral("sub/deep"));
        t.file(QStringLiteral("plain.txt"));
        QVERIFY(go(t.root()));
        // The temporary path is known only at run time, so "@" is replaced here.
        typed.replace(QLatin1Char('@'), t.root());
        landsOn.replace(QLatin1Char('@'), t.root());

        QVERIFY(withDialog(m->command("GoToFolder1"), [&](QDialog *d) {
            auto *dialog = qobject_cast<GoToFolderDialog *>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("GoToFolder"));
            QVERIFY(dialog->txtFolder->text().isEmpty());
            QTRY_VERIFY(dialog->txtFolder->hasFocus());
            QTest::keyClicks(dialog->txtFolder, typed);
            QTest::keyClick(dialog->txtFolder, Qt::Key_Return); // OK is the default button
        }));
        // A missing folder, a plain file and empty input each give one warning box.
        if (landsOn.isEmpty()) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].text, QStringLiteral("This folder does not exist"));
            QCOMPARE(messages[0].caption, QStringLiteral("Error"));
            QCOMPARE(messages[0].flags, int(core::MbIconWarning));
            landsOn = t.root();
        } else {
            QVERIFY(messages.isEmpty());
        }
        // The tree and the list must both end on the same folder.
        QCOMPARE(child()->tree()->currentPath(), landsOn);
        QCOMPARE(child()->list()->folder(), landsOn);
    }

    void goToFolderCancel()
    {
        TempTree t;
        t.dir(QStringLiteral("sub"));
        QVERIFY(go(t.root()));
        QVERIFY(withDialog(m->command("GoToFolder1"), [&](QDialog *d) {
            auto *dialog = qobject_cast<GoToFolderDialog *>(d);
            dialog->txtFolder->setText(t.path("sub"));
            dialog->cmdCancel->click();
        }));
        // Cancel moves neither the tree nor the list.
        QCOMPARE(child()->tree()->currentPath(), t.root());
        // Each opening starts empty, whatever was typed the last time.
        QVERIFY(withDialog(m->command("GoToFolder1"), [&](QDialog *d) {
            QVERIFY(qobject_cast<GoToFolderDialog *>(d)->txtFolder->text().isEmpty());
        }));
        QVERIFY(messages.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The application's own Application class is built before the tests run; qExec runs every
    // private slot in the order it is declared.
    Application app(argc, argv);
    TestFilterDialogs t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_filterdialogs.moc"
