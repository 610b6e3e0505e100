// The preview window driven offscreen on real files: the dispatch by extension and size limit,
// providers registered from outside and their silent failures, the reset, names that are not
// valid UTF-8, the preview font and limit settings, find with its history, the grid over its
// model, web pages (also as root), and printing text and grids to PDF read back with pdftotext.
#include "core/fs/pathcodec.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "preview/ui/previewprovider.h"
#include "preview/ui/previewwindow.h"
#include "preview/ui/views/gridview.h"
#include "preview/ui/views/ownproviders.h"
#include "preview/ui/views/textview.h"
#include "tempfixture.h"
#include "widgets/gridprinter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // Shaping draws "fi", "fl" and "ff" as ligatures, which pdftotext gives back as such.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The names of the views and toolbars that are shown, in a fixed order; views that were never
// made count as hidden.
QStringList shown(PreviewWindow &w)
{
    QStringList names;
    for (const char *name : {"RichEdit1", "Grid1", "WebBrowser1", "pnlMedia", "toolGraphics", "toolText",
                             "toolMedia", "toolZip", "toolHTML", "testView", "testBar"}) {
        const QWidget *p = w.findChild<QWidget *>(QLatin1String(name));
        if (p && !p->isHidden())
            names << p->objectName();
    }
    return names;
}

// Writes a file whose name is taken as bytes, as the program takes it.
QString writeFile(const QString &path, const QByteArray &content)
{
    const int fd = ::open(core::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok ? path : QString();
}

// A view of one kind brought by another part: it records what it is asked, shows its view and
// toolbar, and fails when told to.
class RecordingProvider : public PreviewProvider
{
public:
    struct Log
    {
        int viewsMade = 0, clears = 0;
        QStringList loaded;
    };

    RecordingProvider(preview::PreviewKind kind, Log &log, std::function<void()> fail = {})
        : m_kind(kind), m_log(log), m_fail(std::move(fail))
    {
    }
    preview::PreviewKind kind() const override { return m_kind; }
    void createView(PreviewWindow &window) override
    {
        ++m_log.viewsMade;
        m_view = new QLabel(QStringLiteral("test view"));
        m_view->setObjectName(QStringLiteral("testView"));
        window.addView(m_view);
        m_bar = window.makeToolBar("testBar");
    }
    void load(const QString &path) override
    {
        m_log.loaded << path;
        m_view->show();
        m_bar->show();
        if (m_fail)
            m_fail();
    }
    void clear() override { ++m_log.clears; }

private:
    preview::PreviewKind m_kind;
    Log &m_log;
    std::function<void()> m_fail;
    QLabel *m_view = nullptr;
    QToolBar *m_bar = nullptr;
};

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<core::SettingsStore> main;
    std::unique_ptr<PreviewWindow> w;
    TempTree t;

    void show(const QString &path)
    {
        const QFileInfo fi(path);
        w->ShowPreview(path, fi.isDir(), fi.size());
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(
            core::SettingsStore(QStringLiteral("frmPreview"), core::previewFormSettings()).filePath());
        main = std::make_unique<core::SettingsStore>(QStringLiteral("frmMain"), core::mainFormSettings());
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1); // a limit of 1024 bytes keeps files small
        w = std::make_unique<PreviewWindow>(main.get());
        w->resize(640, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanupTestCase()
    {
        w.reset();
        widgets::setPrinterChooser({});
    }

    // Which view a file gets, by its extension and its size against the 1024-byte limit.
    void dispatch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("views");
        const QStringList text{QStringLiteral("RichEdit1"), QStringLiteral("toolText")};
        QTest::newRow("text one byte under the limit") << "notes.txt" << 1023 << text;
        QTest::newRow("text at the limit") << "notes.txt" << 1024 << QStringList();
        QTest::newRow("upper-case text extension") << "MAIN.CPP" << 10 << text;
        QTest::newRow("no extension under the limit") << "readme" << 1023 << text;
        QTest::newRow("no extension at the limit") << "readme" << 1024 << QStringList();
        QTest::newRow("double extension") << "archive.tar.gz" << 100 << text;
        QTest::newRow("picture of any size, no picture view")
            << "photo.JpG" << 5000 << QStringList{"toolGraphics"};
        QTest::newRow("web page at the limit") << "page.html" << 1024 << QStringList();
        QTest::newRow("document without converter") << "letter.doc" << 100 << QStringList();
        QTest::newRow("spreadsheet that cannot load") << "data.xls" << 5000 << QStringList();
        QTest::newRow("zip without its view") << "a.zip" << 5000 << QStringList();
        QTest::newRow("pdf without its view") << "a.pdf" << 5000 << QStringList();
        QTest::newRow("program file over the limit") << "tool.exe" << 5000 << text;
        QTest::newRow("sound without a player") << "song.mp3" << 5000 << QStringList{"pnlMedia", "toolMedia"};
    }
    void dispatch()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QStringList, views);
        const QString path = t.file(QStringLiteral("dispatch/") + name, 0, QByteArray(size, 'x'));
        show(path);
        QCOMPARE(shown(*w), views);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preview - ") + path);
        QCOMPARE(w->PreviewFile, path);
    }

    // Names are bytes: one that is not valid UTF-8 reaches the file through the path codec.
    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("text file, Latin-1 name")
            << QByteArray("caf\xe9.txt") << QByteArray("bonjour") << "bonjour";
        QTest::newRow("rtf, stray bytes in the name")
            << QByteArray("r\xe9sum\xe9\xff.rtf") << QByteArray("{\\rtf1 {\\b rich}}") << "rich";
        QTest::newRow("printable characters, no extension")
            << QByteArray("\xfe\xff") << QByteArray("a\tb") << "ab ";
    }
    void namesAsBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        const QString path =
            writeFile(t.dir(QStringLiteral("bytes")) + QLatin1Char('/') + core::decodePath(name), content);
        QVERIFY(!path.isEmpty());
        // The temporary folder's own removal cannot name such files: each row removes its own.
        struct Remove
        {
            QByteArray bytes;
            ~Remove() { ::unlink(bytes.constData()); }
        } remove{core::encodePath(path)};
        show(path);
        QCOMPARE(shown(*w), (QStringList{"RichEdit1", "toolText"}));
        QCOMPARE(w->textView()->toPlainText(), text);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preview - ") + path);
    }

    void folderClearsAndKeepsPreviewFile()
    {
        const QString file = t.file(QStringLiteral("keep/a.txt"), 0, "hello");
        show(file);
        QCOMPARE(w->textView()->toPlainText(), QStringLiteral("hello"));
        w->ShowPreview(t.dir(QStringLiteral("keep/sub")), true, 0);
        QCOMPARE(shown(*w), QStringList());
        QCOMPARE(w->windowTitle(), QStringLiteral("Preview"));
        QCOMPARE(w->PreviewFile, file);
    }

    // Text files load as RTF when they are RTF, else as plain text; files that vanished or cannot
    // be read show nothing and keep no stale view visible.
    void textView()
    {
        show(t.file(QStringLiteral("text/doc.rtf"), 0, "{\\rtf1\\ansi {\\b Bold} plain}"));
        QCOMPARE(w->textView()->toPlainText(), QStringLiteral("Bold plain"));
        QVERIFY(w->textView()->document()->begin().begin().fragment().charFormat().fontWeight() >=
                QFont::Bold);

        show(t.file(QStringLiteral("text/fake.rtf"), 0, "not {\\rtf at the start"));
        QCOMPARE(w->textView()->toPlainText(), QStringLiteral("not {\\rtf at the start"));

        show(t.path(QStringLiteral("text/vanished.txt")));
        QCOMPARE(shown(*w), QStringList());

        // Printable characters of a file no other view takes, padded back to its length.
        show(t.file(QStringLiteral("text/binary"), 0, QByteArray("A\tB\r\n\xC3", 6)));
        QCOMPARE(w->textView()->toPlainText(), QStringLiteral("AB\n  "));

        if (::geteuid() != 0) {
            const QString locked = t.file(QStringLiteral("text/locked.txt"), 0, "secret");
            QVERIFY(TempTree::chmod(locked, 0));
            show(locked);
            QCOMPARE(shown(*w), QStringList());
        }
    }

    // Long texts reach the view in slices: nothing is lost, reordered or stripped of its
    // formats at the seams, and Find and Print see the whole text at once.
    void longTextArrivesWhole()
    {
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1000);
        UpdatePreviewLimit(main.get());
        QByteArray plain;
        for (int i = 0; i < 20000; ++i)
            plain +=
                QByteArray("line ") + QByteArray::number(i).rightJustified(5, '0') + " \xc3\xa9t\xc3\xa9\n";
        show(t.file(QStringLiteral("long/plain.txt"), 0, plain));
        QVERIFY(w->textView()->textPending());
        w->cboFind->setEditText(QStringLiteral("line 19999"));
        w->findNext();
        QCOMPARE(w->textView()->textCursor().selectedText(), QStringLiteral("line 19999"));
        QCOMPARE(w->textView()->toPlainText(), QString::fromUtf8(plain));

        QByteArray rtf = "{\\rtf1\\ansi ";
        for (int i = 0; i < 3000; ++i)
            rtf += "\\pard" + QByteArray(i % 2 ? "\\qc" : "\\ql") + " Para " + QByteArray::number(i) +
                   " {\\b B" + QByteArray::number(i) + "}\\par\n";
        rtf += "}";
        show(t.file(QStringLiteral("long/rich.rtf"), 0, rtf));
        QVERIFY(w->textView()->textPending());
        QTRY_VERIFY_WITH_TIMEOUT(!w->textView()->textPending(), 20000);
        QTextBlock b = w->textView()->document()->begin();
        for (int i = 0; i < 3000; ++i, b = b.next()) {
            QVERIFY(b.isValid());
            QCOMPARE(b.text(), QStringLiteral("Para %1 B%1").arg(i));
            QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                     i % 2 ? Qt::AlignHCenter : Qt::AlignLeft);
            const QTextFragment last = (--b.end()).fragment();
            QVERIFY2(last.text().endsWith(QStringLiteral("B%1").arg(i)) &&
                         last.charFormat().fontWeight() >= QFont::Bold,
                     qPrintable(QStringLiteral("block %1").arg(i)));
        }
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1);
        UpdatePreviewLimit(main.get());
    }

    // The text view keeps one document and refills it: a file shown while the previous text is
    // still arriving shows only its own text, from its start, with nothing of the earlier
    // formats, position or pending rest.
    void nextTextReplacesWhole()
    {
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1000);
        UpdatePreviewLimit(main.get());
        TextView *view = w->textView();
        QByteArray rtf = "{\\rtf1\\ansi ";
        for (int i = 0; i < 3000; ++i)
            rtf += "\\pard\\qc\\fs40 {\\b\\i Bold " + QByteArray::number(i) + " " + QByteArray(200, 'w') +
                   "}\\par\n";
        rtf += "}";
        QByteArray plain;
        for (int i = 0; i < 3000; ++i)
            plain += "plain line " + QByteArray::number(i) + " " + QByteArray(150, 'p') + "\n";
        const QString richFile = t.file(QStringLiteral("again/rich.rtf"), 0, rtf);
        const QString plainFile = t.file(QStringLiteral("again/plain.txt"), 0, plain);
        const QString shortFile = t.file(QStringLiteral("again/short.txt"), 0, "short text");

        const auto scrollAway = [view] {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
            view->moveCursor(QTextCursor::End);
        };
        const auto atStart = [view] {
            return view->verticalScrollBar()->value() == 0 && view->horizontalScrollBar()->value() == 0 &&
                   view->textCursor().position() == 0;
        };

        show(richFile);
        QVERIFY(view->textPending());
        scrollAway();
        show(shortFile);
        QVERIFY(!view->textPending());
        QCOMPARE(view->toPlainText(), QStringLiteral("short text"));
        QCOMPARE(view->document()->blockCount(), 1);
        const QTextBlock only = view->document()->begin();
        QCOMPARE(only.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        const QTextCharFormat left = only.begin().fragment().charFormat();
        QVERIFY(!left.fontItalic() && left.fontWeight() < QFont::Bold &&
                !left.hasProperty(QTextFormat::FontPointSize));
        QCOMPARE(view->document()->defaultFont(), w->previewFont());
        QVERIFY(atStart());

        // Plain text still arriving, then rich text: the rich text's own formats from its first
        // block, and every block of it once fed.
        show(plainFile);
        QVERIFY(view->textPending());
        scrollAway();
        show(richFile);
        QVERIFY(atStart());
        QTRY_VERIFY_WITH_TIMEOUT(!view->textPending(), 20000);
        QCOMPARE(view->document()->blockCount(), 3000);
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            QVERIFY(b.text().startsWith(QStringLiteral("Bold ")));
            QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QVERIFY(b.begin().fragment().charFormat().fontItalic());
        }
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1);
        UpdatePreviewLimit(main.get());
    }

    // A provider added to the factory list from outside takes the files of its kind, whatever
    // their size: its view is made once, at its first file, and every reset reaches it. A later
    // factory for a kind replaces the one before (here the picture toolbar of the preview).
    void registeredProviderTakesItsKind()
    {
        RecordingProvider::Log zips, pictures;
        PreviewProviderList providers;
        addPreviewProviders(providers);
        providers.add(
            [&zips] { return std::make_unique<RecordingProvider>(preview::PreviewKind::ZipListing, zips); });
        providers.add([&pictures] {
            return std::make_unique<RecordingProvider>(preview::PreviewKind::Picture, pictures);
        });
        PreviewWindow window(main.get(), providers);
        QCOMPARE(zips.viewsMade, 0);

        const QString zip = t.file(QStringLiteral("plug/a.ZIP"), 5000);
        window.ShowPreview(zip, false, 5000);
        QCOMPARE(zips.loaded, QStringList{zip});
        QCOMPARE(shown(window), (QStringList{"testView", "testBar"}));
        const QString zip2 = t.file(QStringLiteral("plug/b.zip"), 1);
        window.ShowPreview(zip2, false, 1);
        QCOMPARE(zips.loaded, (QStringList{zip, zip2}));
        QCOMPARE(zips.viewsMade, 1);

        window.ShowPreview(t.file(QStringLiteral("plug/c.txt"), 0, "text"), false, 4);
        QCOMPARE(shown(window), (QStringList{"RichEdit1", "toolText"}));
        QCOMPARE(zips.clears, 2); // before the second zip and before the text
        QCOMPARE(zips.loaded.size(), 2);

        const QString jpg = t.file(QStringLiteral("plug/d.jpg"), 10);
        window.ShowPreview(jpg, false, 10);
        QCOMPARE(pictures.loaded, QStringList{jpg});
        QVERIFY(window.toolGraphics->isHidden());
        QCOMPARE(pictures.clears, 0); // its view did not exist at the earlier resets
        QVERIFY(pictures.viewsMade == 1 && zips.loaded.size() == 2);
    }

    // Whatever a provider throws ends the dispatch silently, and what it had shown stays.
    void providerFailuresAreSilent_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("standard exception") << 0;
        QTest::newRow("anything thrown") << 1;
    }
    void providerFailuresAreSilent()
    {
        QFETCH(int, failure);
        PreviewWindow window(main.get());
        RecordingProvider::Log log;
        window.registerProvider(
            std::make_unique<RecordingProvider>(preview::PreviewKind::Spreadsheet, log, [failure] {
                if (failure == 0)
                    throw std::runtime_error("broken workbook");
                throw 42;
            }));
        const QString xls = t.file(QStringLiteral("plug/book.xls"), 0, "x");
        window.ShowPreview(xls, false, 1);
        QCOMPARE(log.loaded, QStringList{xls});
        QCOMPARE(shown(window), (QStringList{"testView", "testBar"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("Preview - ") + xls);
    }

    void limitAndFontSettings()
    {
        main->setInteger(QStringLiteral("MaxPreviewSize"), 0);
        QCOMPARE(UpdatePreviewLimit(main.get()), qint64(1024000));
        QCOMPARE(main->readInteger(QStringLiteral("MaxPreviewSize")), 1000);
        main->setInteger(QStringLiteral("MaxPreviewSize"), 3000000); // beyond 32 bits in bytes
        QCOMPARE(UpdatePreviewLimit(main.get()), qint64(3000000) * 1024);
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1);
        UpdatePreviewLimit(main.get());

        w->ApplyPreviewFont();
        QCOMPARE(w->textView()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(w->textView()->font().pointSize(), 8);
        QCOMPARE(w->previewColor(), QColor(Qt::black));

        main->setString(QStringLiteral("PreviewFontName"), QStringLiteral("DejaVu Sans Mono"));
        main->setInteger(QStringLiteral("PreviewFontSize"), 12);
        main->setBoolean(QStringLiteral("PreviewFontItalic"), true);
        main->setInteger(QStringLiteral("PreviewFontColor"), 0x0000FF); // red, as 00BBGGRR
        w->ApplyPreviewFont();
        for (QWidget *v : {static_cast<QWidget *>(w->textView()), static_cast<QWidget *>(w->grid()),
                           static_cast<QWidget *>(w->grid()->horizontalHeader())}) {
            QCOMPARE(v->font().family(), QStringLiteral("DejaVu Sans Mono"));
            QCOMPARE(v->font().pointSize(), 12);
            QVERIFY(v->font().italic() && !v->font().bold());
        }
        QCOMPARE(w->textView()->palette().color(QPalette::Text), QColor(Qt::red));
        main->setString(QStringLiteral("PreviewFontName"), QString());
        w->ApplyPreviewFont();
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QStringList>("searches");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::newRow("case ignored, inside a word") << "xabcx" << 0 << QStringList{"ABC"} << 1 << 4;
        QTest::newRow("second Find continues") << "ab ab ab" << 0 << QStringList{"ab", "ab"} << 3 << 5;
        QTest::newRow("no wrap after the last match")
            << "ab ab" << 0 << QStringList{"ab", "ab", "ab"} << 3 << 5;
        QTest::newRow("caret at the end") << "abc" << 3 << QStringList{"a"} << 3 << 3;
        QTest::newRow("not found") << "abc" << 1 << QStringList{"zz"} << 1 << 1;
        QTest::newRow("across lines") << "one\ntwo\ntwo" << 4 << QStringList{"TWO", "two"} << 8 << 11;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QStringList, searches);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        show(t.file(QStringLiteral("find/f.txt"), 0, text.toUtf8()));
        QTextCursor c = w->textView()->textCursor();
        c.setPosition(caret);
        w->textView()->setTextCursor(c);
        for (const QString &s : searches) {
            w->cboFind->setEditText(s);
            w->findNext();
        }
        QCOMPARE(w->textView()->textCursor().selectionStart(), selStart);
        QCOMPARE(w->textView()->textCursor().selectionEnd(), selEnd);
    }

    void findHistoryAndEnter()
    {
        w->cboFind->clear();
        show(t.file(QStringLiteral("find/h.txt"), 0, "a b a"));
        QTest::keyClicks(w->cboFind->lineEdit(), QStringLiteral("a"));
        QTest::keyClick(w->cboFind, Qt::Key_Return);
        QCOMPARE(w->textView()->textCursor().selectedText(), QStringLiteral("a"));
        w->findNext(); // unchanged text: recorded once
        QCOMPARE(w->cboFind->count(), 1);
        w->cboFind->setEditText(QStringLiteral("b"));
        w->findNext();
        QCOMPARE(w->cboFind->currentText(), QStringLiteral("b"));
        w->cboFind->setEditText(QStringLiteral("a"));
        w->findNext();
        QStringList history;
        for (int i = 0; i < w->cboFind->count(); ++i)
            history << w->cboFind->itemText(i);
        QCOMPARE(history, (QStringList{"a", "b", "a"}));
        QCOMPARE(w->cboFind->currentText(), QStringLiteral("a"));
    }

    // Enter in the find box finds the next match each time: the focus stays in the box.
    void enterFindsNext()
    {
        show(t.file(QStringLiteral("find/enter.txt"), 0, "ab ab ab"));
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->cboFind->lineEdit()->setFocus();
        QTRY_VERIFY(w->cboFind->lineEdit()->hasFocus());
        w->cboFind->setEditText(QStringLiteral("ab"));
        for (int start : {0, 3, 6}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(w->textView()->textCursor().selectionStart(), start);
            QCOMPARE(w->textView()->textCursor().selectedText(), QStringLiteral("ab"));
        }
        QVERIFY(w->cboFind->lineEdit()->hasFocus());
        // The Find button gives the match the focus.
        w->textView()->moveCursor(QTextCursor::Start);
        w->Button1->click();
        QVERIFY(w->textView()->hasFocus());
    }

    // Grid search: new search when the text changed, else find-next; row numbers are not
    // searched; Enter in the find box searches the grid as well.
    void findInGrid()
    {
        w->ClearPreview();
        preview::GridTable table;
        table.headers = QStringList{"one", "two"};
        table.rows = {{"apple", "pear"}, {"grape", "Apple pie"}, {"plum", "fig"}};
        table.rowNumbers = true;
        w->showGrid(table);
        w->toolText->show();
        GridView *g = w->grid();
        QCOMPARE(g->currentIndex(), QModelIndex());
        auto current = [g] { return QPoint(g->currentIndex().column(), g->currentIndex().row()); };

        w->cboFind->setEditText(QStringLiteral("APPLE"));
        w->findNext();
        QCOMPARE(current(), QPoint(0, 0));
        w->findNext();
        QCOMPARE(current(), QPoint(1, 1));
        w->findNext(); // run out: the current cell stays
        QCOMPARE(current(), QPoint(1, 1));
        w->cboFind->setEditText(QStringLiteral("plum"));
        w->findNext();
        QCOMPARE(current(), QPoint(0, 2));
        w->cboFind->setEditText(QStringLiteral("3")); // only a row number
        w->findNext();
        QCOMPARE(current(), QPoint(0, 2));
        w->cboFind->setEditText(QStringLiteral("p"));
        QTest::keyClick(w->cboFind, Qt::Key_Return);
        QCOMPARE(current(), QPoint(0, 0));
        QTest::keyClick(w->cboFind, Qt::Key_Return);
        QCOMPARE(current(), QPoint(1, 0));
    }

    // A provider hands a large table over in one step: all of it is shown, sorted, searched to
    // its last row, and its columns fit texts far down the table.
    void largeGrid()
    {
        constexpr int Rows = 100000;
        preview::GridTable table;
        table.headers = QStringList{"File Name", "Size", "Path"};
        table.columnAlignments = {Qt::AlignLeft, Qt::AlignRight};
        table.sortColumn = 0;
        table.wholeRowSelection = true;
        table.rows.reserve(Rows);
        for (int r = 0; r < Rows; ++r)
            table.rows.append({QStringLiteral("entry%1.txt").arg(Rows - 1 - r, 6, 10, QLatin1Char('0')),
                               QString::number(r), QStringLiteral("dir/")});
        const QString longName = QStringLiteral("a-much-longer-name-that-only-one-row-far-down-holds.txt");
        table.rows[90000][2] = longName;
        table.rows[Rows - 1][1] = QStringLiteral("needle-size");
        w->ClearPreview();
        w->showGrid(std::move(table));
        w->toolText->show();
        GridView *g = w->grid();
        QVERIFY(g->isVisible());
        QCOMPARE(g->model()->rowCount(), Rows);
        QCOMPARE(g->model()->columnCount(), 3);
        // Sorted by name, case ignored: the last row given (entry000000) comes first.
        QCOMPARE(g->model()->index(0, 0).data().toString(), QStringLiteral("entry000000.txt"));
        QCOMPARE(g->model()->index(Rows - 1, 0).data().toString(), QStringLiteral("entry099999.txt"));
        QVERIFY(g->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(g->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QVERIFY(g->columnWidth(2) > g->fontMetrics().horizontalAdvance(longName));
        QVERIFY(g->columnWidth(1) < g->columnWidth(2));

        w->cboFind->setEditText(QStringLiteral("NEEDLE"));
        w->findNext();
        QCOMPARE(g->currentIndex().row(), 0);
        QCOMPARE(g->currentIndex().column(), 1);
        w->cboFind->setEditText(QStringLiteral("entry099999"));
        w->findNext();
        QCOMPARE(g->currentIndex().row(), Rows - 1);

        // A click on a header sorts by that column, case ignored, keeping equal rows in order.
        g->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(g->model()->index(0, 2).data().toString(), longName);
        QCOMPARE(g->model()->index(1, 0).data().toString(), QStringLiteral("entry000000.txt"));
        g->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(g->model()->index(0, 0).data().toString(), QStringLiteral("entry099999.txt"));
        w->ClearPreview();
    }

    void printText()
    {
        const QString pdf = t.path(QStringLiteral("text.pdf"));
        int asked = 0;
        widgets::setPrinterChooser([&](QPrinter *p) {
            ++asked;
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return true;
        });
        QByteArray lines;
        for (int i = 1; i <= 120; ++i)
            lines += "line number " + QByteArray::number(i) + "\n";
        main->setInteger(QStringLiteral("MaxPreviewSize"), 100);
        UpdatePreviewLimit(main.get());
        show(t.file(QStringLiteral("print/long.txt"), 0, lines));
        w->cmdTextPrint->click();
        QCOMPARE(asked, 1);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QLatin1String("line number 1\n")), qPrintable(text.left(200)));
        QVERIFY(text.contains(QLatin1String("line number 120")));
        QVERIFY(text.count(QLatin1Char('\f')) >= 2); // flowed over more than one page

        // Cancelled: nothing printed.
        QFile::remove(pdf);
        widgets::setPrinterChooser([&](QPrinter *) { return false; });
        w->cmdTextPrint->click();
        QVERIFY(!QFile::exists(pdf));
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1);
        UpdatePreviewLimit(main.get());
    }

    void printGrid()
    {
        const QString pdf = t.path(QStringLiteral("grid.pdf"));
        widgets::setPrinterChooser([&](QPrinter *p) {
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return true;
        });
        w->ClearPreview();
        preview::GridTable table;
        table.headers = QStringList{"Name", "Size"};
        for (int r = 0; r < 150; ++r)
            table.rows.append({QStringLiteral("entry%1").arg(r + 1), QString::number((r + 1) * 10)});
        w->showGrid(table);
        w->cmdTextPrint->click();
        const QString text = pdfText(pdf);
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= 3, qPrintable(text.left(300)));
        const int n = int(text.count(QLatin1Char('\f')));
        for (int i = 0; i < n; ++i) {
            QVERIFY2(pages[i].contains(QLatin1String("Name")), qPrintable(pages[i].left(200)));
            QVERIFY(pages[i].contains(QStringLiteral("Page %1/%2").arg(i + 1).arg(n)));
        }
        QVERIFY(text.contains(QLatin1String("entry150")));

        // Row numbers print as the first column.
        table.rowNumbers = true;
        table.rowNumberWidth = 60;
        w->showGrid(table);
        w->cmdTextPrint->click();
        const QString numbered = pdfText(pdf);
        QVERIFY2(QRegularExpression(QStringLiteral("\\b150 +entry150\\b")).match(numbered).hasMatch(),
                 qPrintable(numbered.right(300)));
        w->ClearPreview();
    }

    // Web pages load through a file address built from the path, whatever it holds; the page's
    // print does nothing while no page is loaded; a text file afterwards hides the page.
    void webPage()
    {
        main->setInteger(QStringLiteral("MaxPreviewSize"), 100);
        UpdatePreviewLimit(main.get());
        int asked = 0;
        widgets::setPrinterChooser([&](QPrinter *) {
            ++asked;
            return false;
        });
        const QString page = t.file(QStringLiteral("web/a #b%20?.html"), 0,
                                    "<html><body><p>marker-7731</p>"
                                    "<script>document.write('scripted-4410')</script></body></html>");
        QTRY_VERIFY(
            w->findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"))); // made once the window showed
        auto *browser = w->findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"));
        auto *print = w->findChild<QPushButton *>(QStringLiteral("cmdPrintHTML"));
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        show(page);
        QCOMPARE(shown(*w), (QStringList{"WebBrowser1", "toolHTML"}));
        QCOMPARE(browser->url(), QUrl::fromLocalFile(page));
        if (loaded.isEmpty()) {
            print->click();
            QCOMPARE(asked, 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QVERIFY(loaded.first().first().toBool());
        QString body;
        browser->page()->toPlainText([&body](const QString &s) { body = s; });
        QTRY_VERIFY_WITH_TIMEOUT(body.contains(QLatin1String("marker-7731")), 10000);
        QVERIFY2(!body.contains(QLatin1String("scripted")), qPrintable(body)); // scripts do not run
        print->click();
        QCOMPARE(asked, 1);

        // A page cannot take the view to another file.
        t.file(QStringLiteral("web/other.html"), 0, "<html><body>elsewhere-5521</body></html>");
        const QString refresh =
            t.file(QStringLiteral("web/refresh.html"), 0,
                   "<html><head><meta http-equiv=\"refresh\" content=\"0; url=other.html\">"
                   "</head><body>stays-9034</body></html>");
        loaded.clear();
        show(refresh);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QTest::qWait(700); // time for the refresh to be tried
        QCOMPARE(browser->url(), QUrl::fromLocalFile(refresh));
        body.clear();
        browser->page()->toPlainText(
            [&body](const QString &s) { body = s.isEmpty() ? QStringLiteral("-") : s; });
        QTRY_VERIFY_WITH_TIMEOUT(!body.isEmpty(), 10000);
        QVERIFY2(body.contains(QLatin1String("stays-9034")), qPrintable(body));

        show(t.file(QStringLiteral("web/after.txt"), 0, "text"));
        QCOMPARE(shown(*w), (QStringList{"RichEdit1", "toolText"}));
        main->setInteger(QStringLiteral("MaxPreviewSize"), 1);
        UpdatePreviewLimit(main.get());
    }

    // Run as root without the sandbox switched off by the environment (as the suite's own
    // environment does), a web page still opens and the program goes on: a child process
    // previews a page and reports its text.
    void webPageAsRoot()
    {
        if (::geteuid() != 0)
            QSKIP("needs root");
        const QString page =
            t.file(QStringLiteral("rootweb/page.html"), 0, "<html><body><p>root-page-6142</p></body></html>");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        QStringList flags = env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        flags.removeAll(QStringLiteral("--no-sandbox"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags.join(QLatin1Char(' ')));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/preview_webchild"), {page});
        QVERIFY(child.waitForFinished(90000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: %2")
                                .arg(child.exitCode())
                                .arg(QString::fromUtf8(child.readAllStandardError().right(2000)))));
        QVERIFY2(out.contains(QLatin1String("root-page-6142")), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("still running")));
    }

    void privateTempFolder()
    {
        TempTree tmp;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.root().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        const QString own = tmp.path(QStringLiteral("quorvane-") + QString::number(::getuid()));

        // A link planted under our folder's name is not followed.
        const QString elsewhere = tmp.dir(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(elsewhere, own));
        QString file = preview::MakePreviewTempFile();
        QVERIFY(!file.isEmpty());
        QVERIFY(!file.startsWith(own + QLatin1Char('/')));
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(QFileInfo(file).path()).constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // Our own folder left open to others is closed again; a missing one is made private.
        QFile::remove(own);
        QVERIFY(QDir().mkdir(own));
        QVERIFY(TempTree::chmod(own, 0777));
        file = preview::MakePreviewTempFile();
        QCOMPARE(file, own + QStringLiteral("/quorvane.tmp"));
        QVERIFY(::stat(QFile::encodeName(own).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
};

QTEST_MAIN(TestPreviewWindow)
#include "test_previewwindow.moc"
