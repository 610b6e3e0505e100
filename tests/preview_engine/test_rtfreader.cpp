// The RTF reader: text, characters and code pages, formatting, skipped content, damaged
// input, and loading files as the text view does.
#include "preview/engine/rtfreader.h"
#include "tempfixture.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

using namespace preview;

namespace {

QString read(const QByteArray &rtf)
{
    QTextDocument doc;
    if (ReadRtf(rtf, &doc) != RtfStatus::Ok)
        return QStringLiteral("<not rtf>");
    return doc.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The character format in the middle of the first occurrence of `word`.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &word)
{
    QTextCursor c = doc.find(word, 0, QTextDocument::FindWholeWords);
    if (c.isNull())
        return {};
    c.setPosition(c.selectionStart() + 1);
    return c.charFormat();
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("expected");
        // Structure.
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par two\\par three}") << "one\ntwo\nthree";
        QTest::newRow("last par closes, not opens") << QByteArray("{\\rtf1 one\\par}") << "one";
        QTest::newRow("source line breaks ignored") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
        QTest::newRow("escaped line break is a paragraph") << QByteArray("{\\rtf1 a\\\nb}") << "a\nb";
        QTest::newRow("line break") << QByteArray("{\\rtf1 a\\line b}")
                                    << QString("a") + QChar::LineSeparator + "b";
        QTest::newRow("tab") << QByteArray("{\\rtf1 a\\tab b}") << "a\tb";
        QTest::newRow("escapes") << QByteArray("{\\rtf1 \\{x\\} \\\\}") << "{x} \\";
        QTest::newRow("delimiter space eaten once") << QByteArray("{\\rtf1 \\b  x}") << " x";
        QTest::newRow("text after the document ignored") << QByteArray("{\\rtf1 a}b{c}") << "a";
        QTest::newRow("special characters")
            << QByteArray("{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~}")
            << QString::fromUtf8("—–•‘’“”\u00A0");
        QTest::newRow("table rows")
            << QByteArray("{\\rtf1 \\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row"
                          "\\trowd\\cellx1000\\cellx2000\\cellx3000 c\\cell\\cell d\\cell\\row after}")
            << "a\tb\nc\t\td\nafter";
        // Characters and code pages.
        QTest::newRow("hex in default code page") << QByteArray("{\\rtf1\\ansi caf\\'e9 \\'80}") << "café €";
        QTest::newRow("ansicpg 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}") << "Аб";
        QTest::newRow("raw high bytes in code page") << QByteArray("{\\rtf1\\ansicpg1253 \xc1}") << "Α";
        QTest::newRow("font charset beats ansicpg")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
                          "\\f0\\'c0\\f1\\'c0}")
            << "ÀА";
        QTest::newRow("double-byte code page")
            << QByteArray(
                   "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0}")
            << "あ";
        QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1 \\u8364?x}") << "€x";
        QTest::newRow("unicode, hex fallback") << QByteArray("{\\rtf1 \\u8364\\'80x}") << "€x";
        QTest::newRow("uc2 skips two") << QByteArray("{\\rtf1 \\uc2\\u8364ab c}") << "€ c";
        QTest::newRow("uc0 skips none") << QByteArray("{\\rtf1 \\uc0\\u8364 x}") << "€x";
        QTest::newRow("uc is group-scoped") << QByteArray("{\\rtf1 {\\uc2 x}\\u8364ab}") << "x€b";
        QTest::newRow("negative value, surrogates")
            << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QString::fromUtf8("😀");
        QTest::newRow("group end stops skipping") << QByteArray("{\\rtf1 {\\uc3\\u8364}abc}") << "€abc";
        // Content that is not text.
        QTest::newRow("skipped destinations")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
                          "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
                          "{\\*\\generator Gen;}{\\*\\unknownthing z}{\\pict\\pngblip 89504e47}x}")
            << "x";
        QTest::newRow("field shows its result")
            << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}}}") << "link";
        QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << "abd";
        QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\pict\\bin4 }{\\}}b}") << "ab";
        QTest::newRow("binary data as text braces") << QByteArray("{\\rtf1 a\\bin2 {{b}") << "ab";
    }

    void text()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QCOMPARE(read(rtf), expected);
    }

    void notRtf_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain text") << QByteArray("hello {\\rtf1 x}");
        QTest::newRow("leading space") << QByteArray(" {\\rtf1 x}");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("brace only") << QByteArray("{");
        QTest::newRow("other control word") << QByteArray("{\\pict}");
    }

    void notRtf()
    {
        QFETCH(QByteArray, data);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("kept"));
        QCOMPARE(ReadRtf(data, &doc), RtfStatus::NotRtf);
        QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
    }

    void characterFormat()
    {
        QTextDocument doc;
        QCOMPARE(
            ReadRtf(
                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                "plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  \\uldb double\\ul0  "
                "\\strike struck\\strike0  \\f1\\fs36 times\\f0\\fs24  \\cf1 red\\cf0  \\highlight2 marked"
                "\\highlight0  {\\b grouped} after \\b\\i\\cf1 \\plain reset \\super up\\nosupersub}",
                &doc),
            RtfStatus::Ok);
        const QTextCharFormat plain = formatOf(doc, QStringLiteral("plain"));
        QCOMPARE(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")}); // \deff
        QCOMPARE(plain.fontPointSize(), 12.0);
        QCOMPARE(plain.fontWeight(), int(QFont::Normal));
        QCOMPARE(formatOf(doc, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(doc, QStringLiteral("italic")).fontItalic());
        QVERIFY(formatOf(doc, QStringLiteral("under")).fontUnderline());
        QVERIFY(formatOf(doc, QStringLiteral("double")).fontUnderline());
        QVERIFY(formatOf(doc, QStringLiteral("struck")).fontStrikeOut());
        const QTextCharFormat times = formatOf(doc, QStringLiteral("times"));
        QCOMPARE(times.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
        QCOMPARE(times.fontPointSize(), 18.0);
        QCOMPARE(formatOf(doc, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
        QCOMPARE(formatOf(doc, QStringLiteral("marked")).background().color(), QColor(0, 0, 255));
        QCOMPARE(formatOf(doc, QStringLiteral("grouped")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(doc, QStringLiteral("after")).fontWeight(), int(QFont::Normal));
        const QTextCharFormat reset = formatOf(doc, QStringLiteral("reset"));
        QCOMPARE(reset.fontWeight(), int(QFont::Normal));
        QVERIFY(!reset.fontItalic());
        QVERIFY(!reset.hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(formatOf(doc, QStringLiteral("up")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
        // Toggles do not leak into the words around them.
        for (const char *word : {"plain", "after", "reset"}) {
            const QTextCharFormat f = formatOf(doc, QLatin1String(word));
            QVERIFY2(!f.fontUnderline() && !f.fontStrikeOut() && !f.fontItalic(), word);
        }
    }

    void paragraphFormat()
    {
        QTextDocument doc;
        ReadRtf("{\\rtf1 \\pard\\qc centred\\par \\pard\\qr right\\par \\pard\\qj justified\\par"
                "\\pard\\li720\\fi-360\\sb240 indented\\par \\pard left\\page next\\par}",
                &doc);
        QCOMPARE(doc.blockCount(), 6);
        QCOMPARE(doc.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
        QCOMPARE(doc.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignRight);
        QCOMPARE(doc.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignJustify);
        const QTextBlockFormat indented = doc.findBlockByNumber(3).blockFormat();
        QCOMPARE(indented.leftMargin(), 48.0); // 720 twips = half an inch at 96 dpi
        QCOMPARE(indented.textIndent(), -24.0);
        QCOMPARE(indented.topMargin(), 16.0);
        QCOMPARE(doc.findBlockByNumber(4).blockFormat().alignment(), Qt::AlignLeft);
        QCOMPARE(doc.findBlockByNumber(4).blockFormat().leftMargin(), 0.0);
        QCOMPARE(doc.findBlockByNumber(5).text(), QStringLiteral("next"));
        QCOMPARE(doc.findBlockByNumber(5).blockFormat().pageBreakPolicy(),
                 QTextFormat::PageBreak_AlwaysBefore);
        QCOMPARE(doc.findBlockByNumber(4).blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_Auto);

        // The alignment of a single paragraph survives the removal of the closing \par.
        QTextDocument one;
        ReadRtf("{\\rtf1 \\qc title\\par}", &one);
        QCOMPARE(one.blockCount(), 1);
        QCOMPARE(one.firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    }

    // Damaged and hostile input finishes, shows what it could and never crashes.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("expected"); // null: anything
        QTest::newRow("truncated in a group") << QByteArray("{\\rtf1 {\\b bold") << "bold";
        QTest::newRow("truncated in a control word") << QByteArray("{\\rtf1 ab\\pa") << "ab";
        QTest::newRow("truncated after backslash") << QByteArray("{\\rtf1 ab\\") << "ab";
        QTest::newRow("truncated hex") << QByteArray("{\\rtf1 ab\\'4") << "ab4";
        QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb";
        QTest::newRow("truncated font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Ari") << "";
        QTest::newRow("huge numbers")
            << QByteArray(
                   "{\\rtf1\\fs99999999999999\\f-99999999999\\cf4294967297\\uc99999999\\li-2147483648 x"
                   "\\u99999999999 y}")
            << QString();
        QTest::newRow("huge binary length") << QByteArray("{\\rtf1 a\\bin99999999999 bcd}") << "a";
        QTest::newRow("negative binary length") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
        QTest::newRow("unknown colour and font") << QByteArray("{\\rtf1 \\cf9\\cb7\\f42 x}") << "x";
        QTest::newRow("unknown code page") << QByteArray("{\\rtf1\\ansicpg77777 \\'41}") << "A";
        QTest::newRow("NUL and control bytes") << QByteArray("{\\rtf1 a\0b\x01\x1f c}", 15) << "ab c";
        QTest::newRow("very long control word")
            << QByteArray("{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}") << "ab";
        QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}}b") << "a";
        QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + " out}";
        QTest::newRow("very deep nesting") << deep << "deep out";
        QByteArray deepFormat = "{\\rtf1 ";
        for (int i = 0; i < 2000; ++i)
            deepFormat += "{\\b0\\i ";
        deepFormat += "x" + QByteArray(2000, '}') + "y}";
        QTest::newRow("formatting beyond the depth bound") << deepFormat << "xy";
        QByteArray colours = "{\\rtf1{\\colortbl" + QByteArray(300000, ';') + "}\\cf299999 x}";
        QTest::newRow("huge colour table") << colours << "x";
    }

    void damaged()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QTextDocument doc;
        QCOMPARE(ReadRtf(rtf, &doc), RtfStatus::Ok);
        doc.setTextWidth(300);
        QVERIFY(doc.size().height() >= 0);
        if (!expected.isNull())
            QCOMPARE(doc.toPlainText(), expected);
    }

    void deepNestingKeepsOuterFormat()
    {
        // Groups past the bound share the deepest kept state; closing them must not
        // pop the outer groups' formatting early.
        QByteArray rtf =
            "{\\rtf1 {\\b " + QByteArray(5000, '{') + "x" + QByteArray(5000, '}') + " bold} plain}";
        QTextDocument doc;
        ReadRtf(rtf, &doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("x bold plain"));
        QCOMPARE(formatOf(doc, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(doc, QStringLiteral("plain")).fontWeight(), int(QFont::Normal));
    }

    void plainText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f") << QString::fromUtf8("grüß");
        QTest::newRow("utf-8 with BOM") << QByteArray("\xef\xbb\xbfx") << "x";
        QTest::newRow("windows-1252") << QByteArray("caf\xe9 \x80") << "café €";
        QTest::newRow("utf-16le with BOM") << QByteArray("\xff\xfeh\0i\0", 6) << "hi";
        QTest::newRow("utf-16be with BOM") << QByteArray("\xfe\xff\0h\0i", 6) << "hi";
        QTest::newRow("line ends") << QByteArray("a\r\nb\rc\nd") << "a\nb\nc\nd";
    }

    void plainText()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QCOMPARE(DecodePlainText(data), expected);
    }

    void loadFile()
    {
        TempTree tree;
        QTextDocument doc;
        QCOMPARE(LoadRichTextFile(tree.file(QStringLiteral("a.rtf"), 0, "{\\rtf1 {\\b rich}\\par}"), &doc),
                 RichTextLoad::Rtf);
        QCOMPARE(doc.toPlainText(), QStringLiteral("rich"));
        QCOMPARE(formatOf(doc, QStringLiteral("rich")).fontWeight(), int(QFont::Bold));

        // An .rtf name with other content is shown as the text it is.
        QCOMPARE(LoadRichTextFile(tree.file(QStringLiteral("b.rtf"), 0, "{\\b not rtf}\r\nline"), &doc),
                 RichTextLoad::PlainText);
        QCOMPARE(doc.toPlainText(), QStringLiteral("{\\b not rtf}\nline"));
        QCOMPARE(LoadRichTextFile(tree.file(QStringLiteral("empty.txt")), &doc), RichTextLoad::PlainText);
        QCOMPARE(doc.toPlainText(), QString());

        QCOMPARE(LoadRichTextFile(tree.file(QStringLiteral("long.txt"), 0, "0123456789"), &doc, 4),
                 RichTextLoad::PlainText);
        QCOMPARE(doc.toPlainText(), QStringLiteral("0123"));

        // Failures leave the document as it was.
        doc.setPlainText(QStringLiteral("kept"));
        QCOMPARE(LoadRichTextFile(tree.path(QStringLiteral("gone.txt")), &doc), RichTextLoad::Failed);
        QCOMPARE(LoadRichTextFile(tree.dir(QStringLiteral("folder.txt")), &doc), RichTextLoad::Failed);
        const QString fifo = tree.path(QStringLiteral("pipe.txt"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(LoadRichTextFile(fifo, &doc), RichTextLoad::Failed); // refused, not waited on
        QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestRtfReader)
#include "test_rtfreader.moc"
