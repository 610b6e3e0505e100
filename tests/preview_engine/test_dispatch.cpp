// The preview's dispatch rules: which kind takes a file by its upper-cased extension and its
// size against the limit, in the order the rules are tried.
#include "preview/engine/dispatch.h"

#include <QtTest>

using preview::PreviewKind;
Q_DECLARE_METATYPE(std::optional<PreviewKind>)

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void kindFor_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<std::optional<PreviewKind>>("kind");
        const qint64 huge = qint64(5) << 32; // far beyond the limit and beyond 32 bits
        const std::optional<PreviewKind> none;
        QTest::newRow("picture of any size") << ".JPG" << huge << std::optional(PreviewKind::Picture);
        QTest::newRow("last picture entry") << ".ICO" << qint64(0) << std::optional(PreviewKind::Picture);
        QTest::newRow("text under the limit") << ".TXT" << qint64(1023) << std::optional(PreviewKind::Text);
        QTest::newRow("text at the limit") << ".TXT" << qint64(1024) << none;
        QTest::newRow("one-letter text entry") << ".C" << qint64(1) << std::optional(PreviewKind::Text);
        QTest::newRow("rtf") << ".RTF" << qint64(1) << std::optional(PreviewKind::Text);
        QTest::newRow("tail of an entry is no entry")
            << ".PP" << qint64(1) << std::optional(PreviewKind::Printable);
        QTest::newRow("head of an entry is no entry")
            << ".MP" << qint64(1) << std::optional(PreviewKind::Printable);
        QTest::newRow("web page") << ".HTML" << qint64(1) << std::optional(PreviewKind::WebPage);
        QTest::newRow("xml") << ".XML" << qint64(1023) << std::optional(PreviewKind::WebPage);
        QTest::newRow("web page at the limit") << ".HTM" << qint64(1024) << none;
        QTest::newRow("word document") << ".DOC" << qint64(1) << std::optional(PreviewKind::Document);
        QTest::newRow("wordperfect document") << ".WPD" << qint64(1) << std::optional(PreviewKind::Document);
        QTest::newRow("document at the limit") << ".DOC" << qint64(1024) << none;
        QTest::newRow("longer than an exact entry")
            << ".DOCX" << qint64(1) << std::optional(PreviewKind::Printable);
        QTest::newRow("spreadsheet of any size") << ".XLS" << huge << std::optional(PreviewKind::Spreadsheet);
        QTest::newRow("zip of any size") << ".ZIP" << huge << std::optional(PreviewKind::ZipListing);
        QTest::newRow("pdf of any size") << ".PDF" << huge << std::optional(PreviewKind::Pdf);
        QTest::newRow("program file of any size")
            << ".DLL" << huge << std::optional(PreviewKind::ProgramVersion);
        QTest::newRow("last program entry")
            << ".DPL" << qint64(1) << std::optional(PreviewKind::ProgramVersion);
        QTest::newRow("media of any size") << ".MIDI" << huge << std::optional(PreviewKind::Media);
        QTest::newRow("media, shorter entry") << ".MID" << qint64(1) << std::optional(PreviewKind::Media);
        // The sound and video kinds of Linux desktops, whatever their size.
        for (const char *ext : {".OGG", ".OGA", ".OPUS", ".FLAC", ".M4A", ".MP4", ".MKV", ".WEBM", ".MOV"})
            QTest::addRow("media %s", ext)
                << QString::fromLatin1(ext) << huge << std::optional(PreviewKind::Media);
        QTest::newRow("media, under the limit") << ".OGG" << qint64(1) << std::optional(PreviewKind::Media);
        QTest::newRow("no extension under the limit")
            << "" << qint64(1023) << std::optional(PreviewKind::Printable);
        QTest::newRow("no extension at the limit") << "" << qint64(1024) << none;
        QTest::newRow("lone dot") << "." << qint64(0) << std::optional(PreviewKind::Printable);
        QTest::newRow("unknown over the limit") << ".GZ" << qint64(2000) << none;
        QTest::newRow("lower case is the caller's to fold")
            << ".txt" << qint64(1) << std::optional(PreviewKind::Printable);
    }
    void kindFor()
    {
        QFETCH(QString, ext);
        QFETCH(qint64, size);
        QFETCH(std::optional<PreviewKind>, kind);
        QCOMPARE(preview::kindFor(ext, size, 1024), kind);
    }

    // Every rule can be reached: none is hidden behind an earlier one.
    void everyRuleReachable()
    {
        for (const preview::DispatchRule &rule : preview::dispatchRules()) {
            QString ext;
            if (rule.test == preview::ExtensionTest::List)
                ext = QString::fromLatin1(rule.extensions).section(QLatin1Char('/'), 0, 0);
            else if (rule.test == preview::ExtensionTest::Exact)
                ext = QLatin1String(rule.extensions);
            QCOMPARE(preview::kindFor(ext, 0, 1024), std::optional(rule.kind));
        }
    }

    void limitFromSetting()
    {
        QCOMPARE(preview::previewLimitBytes(0), qint64(1024000));
        QCOMPARE(preview::previewLimitBytes(1), qint64(1024));
        QCOMPARE(preview::previewLimitBytes(3000000), qint64(3000000) * 1024);
    }
};

QTEST_APPLESS_MAIN(TestDispatch)
#include "test_dispatch.moc"
