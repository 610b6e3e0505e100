// Windows given names that are not UTF-8. Paths the program holds reach the very bytes; paths
// that Qt's file dialogs and file system model hand back (with U+FFFD for the bad bytes) lead
// to the item picked, or to a message when that cannot be told, and never to the U+FFFD
// "twin". Real windows offscreen, real folders; the file dialogs are answered through their
// answerer seam with what Qt's dialog would return.
#include "core/fs/pathcodec.h"
#include "core/text/utility.h"
#include "crypto/ui/encryptdialog.h"
#include "fileops/ui/filecommands_rename.h"
#include "fileops/ui/findwindow.h"
#include "fileops/ui/newlinkdialog.h"
#include "foldersize/ui/foldersizewindow.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"
#include "widgets/filedialogs.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kBad = "\xff\xfe";                   // not UTF-8
const QByteArray kShown = "\xef\xbf\xbd\xef\xbf\xbd"; // what Qt shows for it: U+FFFD U+FFFD, in UTF-8
const QString kShownText = QStringLiteral("\uFFFD\uFFFD");

bool writeRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The names in a folder, as bytes, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> out;
    core::FolderWalker w(folder);
    w.setMaxDepth(1);
    w.setVisitor([&](const core::WalkEntry &e) {
        out << e.rawName();
        return core::FolderWalker::Continue;
    });
    w.run();
    std::sort(out.begin(), out.end());
    return out;
}

template <typename T> T *child(QObject *o, const char *name)
{
    T *c = o->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

struct Box
{
    QString message;
    int flags;
};

} // namespace

class TestOddNamesWindows : public QObject
{
    Q_OBJECT

    QList<Box> m_boxes;
    QList<widgets::FileDialogRequest> m_requests;
    QString m_picked; // what the next file dialog returns

private slots:
    void initTestCase()
    {
        widgets::setMessageBoxAnswerer([this](const QString &message, const QString &, int flags) {
            m_boxes << Box{message, flags};
            return (flags & 0x0F) == core::MbYesNo ? int(core::IdYes) : int(core::IdOk);
        });
        widgets::setFileDialogAnswerer([this](const widgets::FileDialogRequest &r) {
            m_requests << r;
            return m_picked;
        });
    }
    void init()
    {
        m_boxes.clear();
        m_requests.clear();
        m_picked.clear();
    }
    void cleanupTestCase()
    {
        widgets::setMessageBoxAnswerer({});
        widgets::setFileDialogAnswerer({});
    }

    // Find looks in a folder whose name is not UTF-8 instead of calling it missing.
    void findSearchesAFolderThatIsNotUtf8()
    {
        TempTree t;
        const QByteArray folder = core::encodePath(t.root()) + "/look" + kBad;
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(writeRaw(folder + "/a.txt", "a"));
        FindWindow w(core::decodePath(folder), nullptr);
        w.show();
        QCOMPARE(core::encodePath(w.txtFolder->text()), folder);
        w.txtName->setText(QStringLiteral("*.txt"));
        QSignalSpy done(&w, &FindWindow::searchFinished);
        w.cmdFind->click();
        QVERIFY2(done.wait(5000), qPrintable(w.lblStatus->text()));
        QCOMPARE(w.lstResults->topLevelItemCount(), 1);
        QCOMPARE(w.lstResults->topLevelItem(0)->text(0), QStringLiteral("a.txt"));
        QCOMPARE(w.lstResults->topLevelItem(0)->text(1), core::displayName(core::decodePath(folder)));
    }

    // Browse hands back the lossy name: Find takes the folder picked, or says why it cannot.
    void findBrowseKeepsThePickedFolder_data()
    {
        QTest::addColumn<bool>("twin");
        QTest::newRow("the folder alone") << false;
        QTest::newRow("beside its twin") << true;
    }
    void findBrowseKeepsThePickedFolder()
    {
        QFETCH(bool, twin);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        QVERIFY(::mkdir((root + "/look" + kBad).constData(), 0755) == 0);
        QVERIFY(writeRaw(root + "/look" + kBad + "/picked.txt", "p"));
        if (twin) {
            QVERIFY(::mkdir((root + "/look" + kShown).constData(), 0755) == 0);
            QVERIFY(writeRaw(root + "/look" + kShown + "/twin.txt", "t"));
        }
        FindWindow w(t.root(), nullptr);
        w.show();
        m_picked = t.root() + QStringLiteral("/look") + kShownText;
        w.cmdBrowse->click();
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].kind, widgets::FileDialogRequest::ExistingFolder);
        if (twin) {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes[0].message.contains(QStringLiteral("cannot be told apart")),
                     qPrintable(m_boxes[0].message));
            QCOMPARE(w.txtFolder->text(), t.root()); // unchanged
            return;
        }
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(core::encodePath(w.txtFolder->text()), root + "/look" + kBad);
        w.txtName->setText(QStringLiteral("*.txt"));
        QSignalSpy done(&w, &FindWindow::searchFinished);
        w.cmdFind->click();
        QVERIFY2(done.wait(5000), qPrintable(w.lblStatus->text()));
        QCOMPARE(w.lstResults->topLevelItemCount(), 1);
        QCOMPARE(w.lstResults->topLevelItem(0)->text(0), QStringLiteral("picked.txt"));
    }

    // New Link's Browse: the link points at the file picked, never at its twin.
    void newLinkPointsAtThePickedTarget_data()
    {
        QTest::addColumn<bool>("twin");
        QTest::newRow("the file alone") << false;
        QTest::newRow("beside its twin") << true;
    }
    void newLinkPointsAtThePickedTarget()
    {
        QFETCH(bool, twin);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        const QByteArray target = root + "/target" + kBad;
        QVERIFY(writeRaw(target, "picked"));
        if (twin)
            QVERIFY(writeRaw(root + "/target" + kShown, "twin"));
        const QString links = t.dir(QStringLiteral("links"));
        fileops::NewLinkDialog d(links);
        d.show();
        m_picked = t.root() + QStringLiteral("/target") + kShownText;
        d.cmdBrowse->click();
        QCOMPARE(m_requests.size(), 1);
        QVERIFY(!m_requests[0].resolveLinks);
        if (twin) {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY(d.txtTarget->text().isEmpty());
            return;
        }
        QCOMPARE(core::encodePath(d.txtTarget->text()), target);
        d.cmdOK->click();
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const QByteArray link = core::encodePath(links) + "/target" + kBad;
        char buf[4096];
        const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
        QVERIFY(n > 0);
        QCOMPARE(QByteArray(buf, int(n)), target);
    }

    // The Folder Sizes export writes where the save dialog pointed: into the folder picked, over
    // the file picked once the user agrees, and never into the twin.
    void csvExportWritesThePickedFile_data()
    {
        QTest::addColumn<QString>("picked");     // below the root, as the dialog reads it
        QTest::addColumn<bool>("twin");          // the twins of "out\xff\xfe" and "old\xff\xfe.csv" exist
        QTest::addColumn<QByteArray>("written"); // below the root; empty when nothing may be
        QTest::addColumn<int>("boxes");
        QTest::newRow("new file in the folder") << QStringLiteral("/out\uFFFD\uFFFD/report.csv") << false
                                                << QByteArray("/out\xff\xfe/report.csv") << 0;
        QTest::newRow("folder beside its twin")
            << QStringLiteral("/out\uFFFD\uFFFD/report.csv") << true << QByteArray() << 1;
        QTest::newRow("over the file, asked") << QStringLiteral("/out\uFFFD\uFFFD/old\uFFFD\uFFFD.csv")
                                              << false << QByteArray("/out\xff\xfe/old\xff\xfe.csv") << 1;
    }
    void csvExportWritesThePickedFile()
    {
        QFETCH(QString, picked);
        QFETCH(bool, twin);
        QFETCH(QByteArray, written);
        QFETCH(int, boxes);
        TempTree t;
        t.file(QStringLiteral("data/f"), 1234);
        const QByteArray root = core::encodePath(t.root());
        const QByteArray out = root + "/out" + kBad;
        QVERIFY(::mkdir(out.constData(), 0755) == 0);
        QVERIFY(writeRaw(out + "/old" + kBad + ".csv", "old"));
        if (twin)
            QVERIFY(::mkdir((root + "/out" + kShown).constData(), 0755) == 0);
        const QList<QByteArray> before = namesIn(out);

        FolderSizeWindow w(t.path(QStringLiteral("data")));
        QSignalSpy done(&w, &FolderSizeWindow::scanFinished);
        w.show();
        QVERIFY(done.wait(10000));
        m_picked = t.root() + picked;
        child<QPushButton>(&w, "cmdExport")->click();
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].objectName, QStringLiteral("SaveDialog1"));
        QCOMPARE(m_requests[0].kind, widgets::FileDialogRequest::SaveFile);
        QCOMPARE(m_boxes.size(), boxes);
        if (twin)
            QCOMPARE(namesIn(root + "/out" + kShown), QList<QByteArray>());
        if (written.isEmpty()) {
            QCOMPARE(namesIn(out), before);
            return;
        }
        QFile csv;
        const int fd = ::open((root + written).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0 && csv.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(csv.readAll().contains(",1234,"));
        QVERIFY(!exists(root + "/out" + kShown));
    }

    // The in-place editor selects the whole name of a folder (a folder has no extension), also
    // when its name is not UTF-8, and renames that very folder.
    void inlineRenameOfAFolderThatIsNotUtf8()
    {
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        const QByteArray folder = root + "/v1.0" + kBad;
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("v1.0")));
        QListView view;
        view.setModel(&model);
        view.show();
        QString renamed;
        QLineEdit *editor = startInlineRename(&view, model.index(0, 0), core::decodePath(folder),
                                              [&](const QString &now) { renamed = now; });
        QVERIFY(editor);
        QCOMPARE(core::encodePath(editor->selectedText()), "v1.0" + kBad);
        editor->setText(QStringLiteral("renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(renamed, t.root() + QStringLiteral("/renamed"));
        QVERIFY(exists(root + "/renamed"));
        QVERIFY(!exists(folder));
    }

    // The Encrypt dialog leaves a folder that is not UTF-8 out of its files, as any folder.
    void encryptListsNoFolder()
    {
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        QVERIFY(::mkdir((root + "/folder" + kBad).constData(), 0755) == 0);
        QVERIFY(writeRaw(root + "/file" + kBad, "x"));
        EncryptDialog d(false,
                        {core::decodePath(root + "/folder" + kBad), core::decodePath(root + "/file" + kBad)},
                        t.root());
        d.show();
        auto *list = child<QListWidget>(&d, "lstFiles");
        QCOMPARE(list->count(), 1);
        QCOMPARE(core::encodePath(list->item(0)->text()), "file" + kBad);
    }

    // The destination tree reads names lossily (and does not show a folder that is not UTF-8 at
    // all: Qt takes it for a missing item). What it shows as "dest\uFFFD\uFFFD" is a folder of
    // that very name, which takes the file; when a folder that is not UTF-8 reads the same, the
    // two cannot be told apart and neither gets it.
    void encryptIntoThePickedFolder_data()
    {
        QTest::addColumn<bool>("original");
        QTest::newRow("the U+FFFD folder alone") << false;
        QTest::newRow("beside a folder that reads the same") << true;
    }
    void encryptIntoThePickedFolder()
    {
        QFETCH(bool, original);
        TempTree t;
        const QByteArray root = core::encodePath(t.root());
        const QString source = t.file(QStringLiteral("src/a.txt"), 0, QByteArray("secret"));
        const QByteArray shown = root + "/dest" + kShown;
        QVERIFY(::mkdir(shown.constData(), 0755) == 0);
        if (original)
            QVERIFY(::mkdir((root + "/dest" + kBad).constData(), 0755) == 0);
        EncryptDialog d(false, {source}, t.path(QStringLiteral("src")));
        d.show();

        // Pick the folder as a user would: the row the tree shows for it.
        auto *tree = child<QTreeView>(&d, "treeDest");
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        QVERIFY(model);
        const QModelIndex parent = model->index(t.root());
        QVERIFY(parent.isValid());
        model->fetchMore(parent);
        QModelIndex row;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < model->rowCount(parent); ++r)
                    if (model->fileName(model->index(r, 0, parent)) == QStringLiteral("dest") + kShownText)
                        row = model->index(r, 0, parent);
                return row.isValid();
            }(),
            10000);
        tree->setCurrentIndex(row);
        child<QLineEdit>(&d, "txtKey")->setText(QStringLiteral("key"));
        child<QPushButton>(&d, "cmdOK")->click();

        QCOMPARE(m_boxes.size(), 1);
        if (original) {
            QVERIFY2(m_boxes[0].message.contains(QStringLiteral("cannot be told apart")),
                     qPrintable(m_boxes[0].message));
            QVERIFY(d.isVisible());
            QCOMPARE(namesIn(root + "/dest" + kBad), QList<QByteArray>());
            QCOMPARE(namesIn(shown), QList<QByteArray>());
            return;
        }
        QCOMPARE(m_boxes[0].message, QStringLiteral("1 files encrypted"));
        QCOMPARE(namesIn(shown), QList<QByteArray>{"a.txt"});
    }
};

QTEST_MAIN(TestOddNamesWindows)
#include "test_oddnames_windows.moc"
