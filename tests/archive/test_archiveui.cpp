// The archive windows driven offscreen: the listing in the preview, Extract From Zip File and
// Create Zip File, with the message boxes and the password box answered by the test.
#include "archive/ui/unzipdialog.h"
#include "archive/ui/zipdialog.h"
#include "archive/ui/zippreview.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "preview/ui/previewwindow.h"
#include "widgets/appmessagebox.h"

#include "tempfixture.h"
#include "zipfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

using namespace zipfixture;

namespace {

struct Box
{
    QString message, caption;
};

// An archive made by Info-ZIP from a small tree: docs/a.txt, b.txt, "a*.txt".
QString peerArchive(const TempTree &t, const QStringList &extraArgs = {})
{
    t.file(QStringLiteral("src/docs/a.txt"), 0, QByteArray("alpha ").repeated(100));
    t.file(QStringLiteral("src/b.txt"), 0, "bravo");
    t.file(QStringLiteral("src/a*.txt"), 0, "star");
    const QString zip = t.path(QStringLiteral("peer.zip"));
    run(QStringLiteral("zip"),
        QStringList{QStringLiteral("-q"), QStringLiteral("-r")} + extraArgs +
            QStringList{zip, QStringLiteral(".")},
        t.path(QStringLiteral("src")));
    return zip;
}

} // namespace

class TestArchiveUi : public QObject
{
    Q_OBJECT
    QList<Box> boxes;

private slots:
    void init()
    {
        boxes.clear();
        widgets::setMessageBoxAnswerer([this](const QString &m, const QString &c, int) {
            boxes.append({m, c});
            return 1;
        });
    }
    void cleanup() { widgets::setMessageBoxAnswerer({}); }

    void previewListsArchiveOffTheUiThread()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        auto main =
            std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        PreviewProviderList providers;
        addArchivePreviewProviders(providers);
        PreviewWindow window(main.get(), providers);
        window.show();
        window.ShowPreview(zip, false, 100);
        QTRY_VERIFY(!window.grid()->isHidden());
        const preview::GridModel *m = window.grid()->gridModel();
        QCOMPARE(m->rowCount(), 4); // docs/, docs/a.txt, b.txt, a*.txt
        QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Ratio"));
        QStringList names;
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->cell(r, 0);
        QCOMPARE(names, (QStringList{"", "a*.txt", "a.txt", "b.txt"})); // by name, case ignored
        // Listed in order already (sorted while read); header clicks still sort both ways.
        const auto namesNow = [m] {
            QStringList n;
            for (int r = 0; r < m->rowCount(); ++r)
                n << m->cell(r, 0);
            return n;
        };
        window.grid()->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(namesNow(), (QStringList{"b.txt", "a.txt", "a*.txt", ""}));
        window.grid()->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(namesNow(), names);
        QVERIFY(!window.findChild<QToolBar *>(QStringLiteral("toolZip"))->isHidden());

        // A file named .zip that is none shows nothing and says nothing.
        const QString fake = t.file(QStringLiteral("fake.zip"), 0, "plain words");
        window.ShowPreview(fake, false, 11);
        auto *provider = static_cast<ZipListingProvider *>(window.provider(preview::PreviewKind::ZipListing));
        QTRY_VERIFY(!provider->isLoading());
        QVERIFY(window.grid()->isHidden());
        QVERIFY(boxes.isEmpty());
    }

    void unzipTreeShowsArchiveFolder()
    {
        // The archive's folder is selected and stays in sight while the folders above it
        // (the temporary folder with its many neighbours) fill in.
        TempTree t;
        const QString zip = peerArchive(t);
        UnzipDialog dialog(zip);
        dialog.show();
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeDest"));
        QTRY_COMPARE(dialog.destinationFolder(), t.root());
        QTRY_VERIFY(tree->isExpanded(tree->currentIndex()));
        const auto inSight = [tree] {
            return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()));
        };
        QTRY_VERIFY(inSight());
        QTest::qWait(300); // later rows no longer push it away for good
        QTRY_VERIFY(inSight());
    }

    void unzipNotAZipIsRefused()
    {
        TempTree t;
        const QString fake = t.file(QStringLiteral("fake.zip"), 0, "plain words");
        QCOMPARE(UnzipDialog::execute(fake, false, nullptr), int(QDialog::Rejected));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, QStringLiteral("The selected file is not a Zip file"));
        QCOMPARE(boxes[0].caption, QStringLiteral("Zip Error"));
    }

    void unzipTickedEntriesOnly()
    {
        TempTree t;
        const QString zip = peerArchive(t);
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("grpZipFile"))->title(),
                 QStringLiteral(" Contents of peer.zip (4 files) "));
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);
        dialog.findChildren<QRadioButton *>().at(1)->setChecked(true); // Selected files only

        // Nothing ticked: refused with a message, nothing extracted.
        dialog.cmdExtractClick();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(snapshot(dest).isEmpty());

        QTableWidget *grid = dialog.grid();
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->item(r, 1)->text() == QLatin1String("a*.txt"))
                grid->item(r, 0)->setCheckState(Qt::Checked);
        }
        dialog.cmdExtractClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto snap = snapshot(dest);
        QCOMPARE(snap.keys(), QList<QByteArray>{"/a*.txt"});
    }

    void unzipAsksPasswordMasked()
    {
        TempTree t;
        const QString zip = peerArchive(t, {QStringLiteral("-P"), QStringLiteral("s3cret")});
        const QString dest = t.dir(QStringLiteral("dest"));
        UnzipDialog dialog(zip);
        dialog.setDestinationFolder(dest);
        QTRY_COMPARE(dialog.destinationFolder(), dest);
        int asked = 0;
        bool masked = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!ask)
                return;
            ++asked;
            masked = ask->textEchoMode() == QLineEdit::Password;
            ask->setTextValue(asked == 1 ? QStringLiteral("wrong") : QStringLiteral("s3cret"));
            ask->accept();
        });
        answer.start(20);
        dialog.cmdExtractClick();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(asked, 2);
        QVERIFY(masked);
        QVERIFY(snapshot(dest).value("/docs/a.txt").endsWith("alpha alpha "));
    }

    void zipFromTreeFolder()
    {
        TempTree t;
        const QString src = t.dir(QStringLiteral("src"));
        t.file(QStringLiteral("src/one.txt"), 0, "one");
        t.file(QStringLiteral("src/sub/two.txt"), 0, "two");
        ZipDialog dialog(src, {}, false);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstFiles"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), src + QStringLiteral(" (Folder)"));
        QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("chkPaths"))->isEnabled());
        dialog.findChild<QCheckBox *>(QStringLiteral("chkSubdirs"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtZipFile"))->setText(QStringLiteral("backup"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("   "));
        dialog.cmdOKClick();
        QVERIFY(boxes.isEmpty());
        const QString zip = src + QStringLiteral("/backup.zip");
        QByteArray out;
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, {}, &out), 0);
        QCOMPARE(out, QByteArray("one.txt\ntwo.txt\n")); // spaces only: not encrypted, no prompt
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
    }

    void zipOptionsFollowFirstSelected_data()
    {
        QTest::addColumn<bool>("folderFirst");
        QTest::newRow("file first") << false;
        QTest::newRow("folder first") << true;
    }

    void zipOptionsFollowFirstSelected()
    {
        QFETCH(bool, folderFirst);
        TempTree t;
        const QString folder = t.dir(QStringLiteral("src/dir"));
        const QString file = t.file(QStringLiteral("src/f.txt"), 0, "f");
        const QStringList selection = folderFirst ? QStringList{folder, file} : QStringList{file, folder};
        ZipDialog dialog(t.path(QStringLiteral("src")), selection, true);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("chkSubdirs"))->isEnabled(), folderFirst);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("chkPaths"))->isEnabled(), folderFirst);
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstFiles"));
        QCOMPARE(list->item(folderFirst ? 0 : 1)->text(), QStringLiteral("dir (Folder)"));
        QCOMPARE(dialog.archivePathFor(QStringLiteral("data.ZIP")), t.path(QStringLiteral("src/data.ZIP")));
        QCOMPARE(dialog.archivePathFor(QStringLiteral("data.zap")),
                 t.path(QStringLiteral("src/data.zap.zip")));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->echoMode(),
                 QLineEdit::Password);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->maxLength(), 255);
    }
};

QTEST_MAIN(TestArchiveUi)
#include "test_archiveui.moc"
