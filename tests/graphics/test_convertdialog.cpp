// The Convert Graphics dialog driven offscreen: the list rule, the format rule, opening from the
// preview, and a run with its Replace question and failure messages answered by a test answerer.
#include "core/text/utility.h"
#include "graphics/ui/convertdialog.h"
#include "picturefixtures.h"
#include "tempfixture.h"
#include "widgets/appmessagebox.h"

#include <QButtonGroup>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>
#include <QtTest>

namespace {

// Collects the list widget's texts row by row, so a QCOMPARE against it checks the order of the
// names as well as which ones are there.
QStringList listed(const ConvertDialog &d)
{
    QStringList names;
    for (int i = 0; i < d.lstFiles->count(); ++i)
        names << d.lstFiles->item(i)->text();
    return names;
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected non-empty content such as "keep me".
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot builds its own TempTree and its own dialog, so nothing on disk or in the dialog
// carries from one test to the next.
class TestConvertDialog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls cleanup after every test function. Clearing the answerer here means no later
    // test reaches a lambda whose captured locals, such as the messages list, belong to a test
    // that has already returned.
    void cleanup() { widgets::setMessageBoxAnswerer({}); }

    // The selection mixes a text file, a plain folder, a name with no extension, a folder with a
    // picture name and extensions in odd case. Only names with a picture extension may reach the
    // list.
    void listRule()
    {
        TempTree t;
        t.file(QStringLiteral("a.gif"));
        t.file(QStringLiteral("b.txt"));
        t.dir(QStringLiteral("c"));
        t.file(QStringLiteral("README"));
        t.dir(QStringLiteral("trip.gif"));
        t.file(QStringLiteral("PIC.JpEg"));
        t.file(QStringLiteral("Zebra.wmf"));
        t.file(QStringLiteral("icon.ico"));
        QStringList selection;
        for (const char *n :
             {"trip.gif", "b.txt", "Zebra.wmf", "c", "README", "PIC.JpEg", "a.gif", "icon.ico"})
            selection << t.path(QLatin1String(n));
        // Passes false and an empty path, unlike fromPreview, which passes true and the shown
        // file, so the list here comes from the selection.
        ConvertDialog d(t.root(), selection, false, QString());
        d.show();
        // The view must be exposed before the visualRect check below can mean anything, because
        // the destination tree has no geometry until it is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // By the extension alone (the folder trip.gif too), in alphabetical order, case ignored.
        QCOMPARE(listed(d), QStringList({"a.gif", "icon.ico", "PIC.JpEg", "trip.gif", "Zebra.wmf"}));
        // Both the source label and the starting destination are the folder the selection came
        // from.
        QCOMPARE(d.lblSourceFolder->text(), t.root());
        QCOMPARE(d.destinationFolder(), t.root());
        // ...in sight once the folders above it have filled in.
        QTRY_VERIFY(
            d.treeDest->viewport()->rect().contains(d.treeDest->visualRect(d.treeDest->currentIndex())));
        // These are the defaults. Quality starts at 100 and button 0 (BMP, as formatRule_data
        // numbers them) is checked, so the JPEG quality group starts disabled.
        QCOMPARE(d.trkJPEGQuality->value(), 100);
        QVERIFY(d.m_formats->button(0)->isChecked());
        QVERIFY(!d.grpJPEGQuality->isEnabled());
    }

    // Only the file shown in the preview is listed. other.png sits in the same folder but is left
    // out, even though the selection passed in is empty.
    void fromPreview()
    {
        TempTree t;
        const QString file = t.file(QStringLiteral("pics/shown.png"));
        t.file(QStringLiteral("pics/other.png"));
        ConvertDialog d(t.path(QStringLiteral("pics")), {}, true, file);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(listed(d), QStringList{QStringLiteral("shown.png")});
        QCOMPARE(d.lblSourceFolder->text(), t.path(QStringLiteral("pics")));
    }

    // The format ids are button ids 0 to 5, in the order BMP, GIF, JPEG, PCX, PNG, TIFF. The two
    // strings join button names in the fixed order 4 8 16 256 M. In the GIF row, for example, only
    // the four palette sizes are enabled and the check lands on 256, because M is not offered.
    void formatRule_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("enabled"); // the colour buttons enabled, 4 8 16 256 M
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("quality");
        QTest::newRow("BMP") << 0 << "16 256 M"
                             << "M" << false;
        QTest::newRow("GIF") << 1 << "4 8 16 256"
                             << "256" << false;
        QTest::newRow("JPEG") << 2 << "M"
                              << "M" << true;
        QTest::newRow("PCX") << 3 << "16 256 M"
                             << "M" << false;
        QTest::newRow("PNG") << 4 << "256 M"
                             << "M" << false;
        QTest::newRow("TIFF") << 5 << "16 256 M"
                              << "M" << false;
    }
    // Each row checks three things after a format change: which colour buttons are enabled, which
    // one is checked, and whether the JPEG quality group is enabled.
    void formatRule()
    {
        QFETCH(int, format);
        QFETCH(QString, enabled);
        QFETCH(QString, checked);
        QFETCH(bool, quality);
        ConvertDialog d(QDir::tempPath(), {}, false, QString());
        d.show();
        // JPEG leaves only M enabled and checked. Starting from it shows that a later format moves
        // the check to a button it allows, for example 256 for GIF.
        d.m_formats->button(2)->click(); // from another format first
        d.m_formats->button(format)->click();
        // The pairs are listed in the same order as the data columns, so the joined strings can be
        // compared directly.
        const std::pair<const char *, QRadioButton *> buttons[] = {{"4", d.optColors4},
                                                                   {"8", d.optColors8},
                                                                   {"16", d.optColors16},
                                                                   {"256", d.optColors256},
                                                                   {"M", d.optColors16M}};
        QStringList on, set;
        for (auto [name, b] : buttons) {
            if (b->isEnabled())
                on << QLatin1String(name);
            if (b->isChecked())
                set << QLatin1String(name);
        }
        // Names are joined with single spaces; no row expects an empty string.
        QCOMPARE(on.join(u' '), enabled);
        QCOMPARE(set.join(u' '), checked);
        // Only the JPEG row expects the quality group to be enabled.
        QCOMPARE(d.grpJPEGQuality->isEnabled(), quality);
    }

    // A run: an existing target is asked about (Skip keeps it), a folder named like a picture
    // gets one message and the others are still converted; the dialog closes at the end.
    void conversionRun()
    {
        TempTree t;
        const QImage img = fixtures::colourful(32, 24);
        QVERIFY(img.save(t.path(QStringLiteral("a.bmp")), "bmp"));
        QVERIFY(img.save(t.path(QStringLiteral("b.bmp")), "bmp"));
        QVERIFY(img.save(t.path(QStringLiteral("c.jpg")), "jpeg"));
        t.dir(QStringLiteral("trip.gif"));
        const QString out = t.dir(QStringLiteral("out"));
        // The target of a.bmp is named with an upper-case extension, out/a.JPG. Its content is
        // checked at the end to show that Skip kept it.
        const QString existing = t.file(QStringLiteral("out/a.JPG"), 0, "keep me");
        QStringList selection;
        for (const char *n : {"a.bmp", "b.bmp", "c.jpg", "trip.gif"})
            selection << t.path(QLatin1String(n));

        QStringList messages;
        // The answerer records each box as "caption|message". A box whose flags hold every
        // MbChoices bit is the Replace question and is answered 2; any other box is answered IdOk.
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &caption, int flags) {
            messages << caption + QLatin1Char('|') + message;
            if ((flags & widgets::MbChoices) == widgets::MbChoices)
                return 2; // Skip
            return int(core::IdOk);
        });
        ConvertDialog d(t.root(), selection, false, QString());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The destination is chosen the way a click in the folder tree would choose it, through
        // the tree's file system model.
        auto *folders = static_cast<QFileSystemModel *>(d.treeDest->model());
        d.treeDest->setCurrentIndex(folders->index(out));
        d.m_formats->button(2)->click(); // JPEG
        // Quality 0 is checked below as identify's quality 1, the same mapping writerTable
        // expects.
        d.trkJPEGQuality->setValue(0);
        // The checks come straight after the click, so the whole run, with its questions and
        // messages, finishes inside the click.
        d.cmdConvert->click();

        // The dialog is accepted even though one file failed.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Exactly two boxes appear: the question about a.JPG and the error for the trip.gif
        // folder. b.bmp and c.jpg convert without a word.
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].startsWith(QLatin1String("Replace or Skip|")), qPrintable(messages[0]));
        QCOMPARE(messages[1],
                 QStringLiteral("Error|Unable to convert file ") + t.path(QStringLiteral("trip.gif")));
        // Skip left the old bytes in place.
        QCOMPARE(readAll(existing), QByteArray("keep me"));
        // Both files written get the upper-case .JPG name, and identify reads them as JPEG with
        // quality 1.
        for (const char *n : {"out/b.JPG", "out/c.JPG"})
            QCOMPARE(fixtures::identify(t.path(QLatin1String(n)), QStringLiteral("%m %Q")),
                     QStringLiteral("JPEG 1"));
    }

    // x.bmp and x.PNG converted to PNG in their folder: the result of x.bmp would replace x.PNG,
    // another file of the run. No Replace question offers it: a message names both, and x.PNG
    // (which cannot be written over itself) stays as it was.
    void sourceOfTheRunIsKept()
    {
        TempTree t;
        QVERIFY(fixtures::colourful(32, 24).save(t.path(QStringLiteral("x.bmp")), "bmp"));
        QVERIFY(fixtures::colourful(16, 8).save(t.path(QStringLiteral("x.PNG")), "png"));
        const QByteArray original = readAll(t.path(QStringLiteral("x.PNG")));
        QStringList messages;
        widgets::setMessageBoxAnswerer([&](const QString &message, const QString &caption, int flags) {
            messages << caption + QLatin1Char('|') + message;
            // Any Replace question would be answered 0 (Replace). The expected messages below
            // contain no such question, which shows the dialog never offers one here.
            return (flags & widgets::MbChoices) == widgets::MbChoices ? 0 : int(core::IdOk); // Replace
        });
        ConvertDialog d(t.root(), {t.path(QStringLiteral("x.bmp")), t.path(QStringLiteral("x.PNG"))}, false,
                        QString());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *folders = static_cast<QFileSystemModel *>(d.treeDest->model());
        // The destination is the sources' own folder, so the target of x.bmp is x.PNG, the other
        // file of the run.
        d.treeDest->setCurrentIndex(folders->index(t.root()));
        d.m_formats->button(4)->click(); // PNG
        d.cmdConvert->click();

        // x.bmp fails with a sentence naming x.PNG. x.PNG fails on its own, because its target is
        // itself.
        QCOMPARE(
            messages,
            QStringList({QStringLiteral("Error|Unable to convert file ") + t.path(QStringLiteral("x.bmp")) +
                             QStringLiteral("\n\nx.PNG is also one of the files being converted; it was "
                                            "left as it is."),
                         QStringLiteral("Error|Unable to convert file ") + t.path(QStringLiteral("x.PNG"))}));
        // The bytes are unchanged, and the size is still 16x8 rather than the 32x24 of x.bmp.
        QCOMPARE(readAll(t.path(QStringLiteral("x.PNG"))), original);
        QCOMPARE(fixtures::identify(t.path(QStringLiteral("x.PNG")), QStringLiteral("%wx%h")),
                 QStringLiteral("16x8"));
    }
};

QTEST_MAIN(TestConvertDialog)
#include "test_convertdialog.moc"
