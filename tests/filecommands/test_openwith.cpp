// Desktop entries for Open With: Exec lines into argument vectors (never a shell), the
// applications for a MIME type from the XDG data folders, and mimeapps.list updates.
#include "core/fs/pathcodec.h"
#include "desktop/engine/desktopentries.h"
#include "desktop/ui/openwithdialog.h"
#include "tempfixture.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using namespace desktop;

// Stands in for the desktop's opener: records the addresses it is given.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled by open(), which QDesktopServices calls once this object is registered as the handler
    // for file addresses.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// m_home holds the fake XDG data and config folders for the whole test case; initTestCase points
// the environment at them before any lookup runs.
class TestOpenWith : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // These match XDG_DATA_HOME, the first entry of XDG_DATA_DIRS, and XDG_CONFIG_HOME as set in
    // initTestCase.
    QString data() const { return m_home.path() + QStringLiteral("/data"); }
    QString sys() const { return m_home.path() + QStringLiteral("/sys"); }
    QString config() const { return m_home.path() + QStringLiteral("/config"); }

    // Creates the parent folders and truncates the file. QVERIFY in a void helper returns only
    // from the helper, so a failed open is logged but the caller goes on.
    static void write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A missing file reads as an empty array, which lets QTRY_COMPARE keep polling until the
    // launched program has written it.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", data().toUtf8());
        // The MIME database itself comes from the system's data folder.
        qputenv("XDG_DATA_DIRS", (sys() + QStringLiteral(":/usr/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        // XDG_CONFIG_DIRS is kept inside the temporary home so that no system mimeapps.list can
        // change what defaultFor answers.
        qputenv("XDG_CONFIG_DIRS", (m_home.path() + QStringLiteral("/etc")).toUtf8());
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("args");
        // Quotes, $(), backticks, ; and & would each be acted on by a shell; the name must come
        // back as one unchanged argument.
        const QString odd = QStringLiteral("/tmp/it's a \"file\" $(touch x) `id`;&.txt");
        QTest::newRow("file code") << "gedit %U" << QStringList{odd} << QStringList{"gedit", odd};
        QTest::newRow("no code appends") << "mousepad" << QStringList{odd} << QStringList{"mousepad", odd};
        QTest::newRow("several files")
            << "app --new %F" << QStringList{"/a b", "/c"} << QStringList{"app", "--new", "/a b", "/c"};
        QTest::newRow("quoted program and escapes")
            << "\"/opt/my app/run\" \"say \\\"hi\\\" \\\\ \\$HOME\" %f" << QStringList{"/x"}
            << QStringList{"/opt/my app/run", "say \"hi\" \\ $HOME", "/x"};
        QTest::newRow("code inside a word")
            << "app --file=%f" << QStringList{"/a b"} << QStringList{"app", "--file=/a b"};
        // %% becomes a single %, while %d and %m produce no argument at all.
        QTest::newRow("percent and dropped codes")
            << "app 100%% %d %m %f" << QStringList{"/x"} << QStringList{"app", "100%", "/x"};
        // %i expands to two arguments, --icon and the entry's icon, and %c to the entry's name.
        QTest::newRow("icon and name") << "app %i --title %c %u" << QStringList{"/x"}
                                       << QStringList{"app", "--icon", "ico", "--title", "App", "/x"};
        // Unbalanced quoting yields an empty list rather than a guessed split.
        QTest::newRow("broken quoting") << "app \"unclosed %f" << QStringList{"/x"} << QStringList{};
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, files);
        QFETCH(QStringList, args);
        DesktopEntry e;
        e.exec = exec;
        e.name = QStringLiteral("App");
        e.icon = QStringLiteral("ico");
        QCOMPARE(desktop::execArguments(e, files), args);
    }

    void launchPassesNamesUntouched()
    {
        // A real process receives the name as one argument: nothing went through a shell.
        TempTree t;
        const QString out = t.path(QStringLiteral("out"));
        const QString odd = t.path(QStringLiteral("a $(touch pwned) \"b\"; c.txt"));
        DesktopEntry e;
        // /usr/bin/cp writes the file's bytes to out; the odd name must reach it as one argument.
        e.exec = QStringLiteral("/usr/bin/cp %f ") + out;
        t.file(QStringLiteral("a $(touch pwned) \"b\"; c.txt"), 0, "content");
        QVERIFY(desktop::launch(e, {odd}));
        // launch returns before the child has finished, so the result is polled.
        QTRY_COMPARE(read(out), QByteArray("content"));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("pwned"))));
        // This is checked in both the tree and the current directory, since a shell would have run
        // touch in whichever folder it started in.
        QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    }

    // Opening a file keeps its exact bytes: a program with a name that is not UTF-8 runs in
    // its folder, and a document goes to the desktop as a file:// address of those bytes.
    void openPathKeepsTheBytes()
    {
        TempTree t;
        const QByteArray folder = QFile::encodeName(t.root());
        const QByteArray program = folder + "/run\xff me.sh";
        const int fd = ::open(program.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        QVERIFY(fd >= 0);
        const QByteArray script = "#!/bin/sh\npwd > ran\n";
        QCOMPARE(::write(fd, script.constData(), size_t(script.size())), ssize_t(script.size()));
        ::close(fd);
        // decodePath turns the raw bytes into a QString that encodePath reverses, so the program
        // is found by its exact name.
        QVERIFY(desktop::openPath(core::decodePath(program)));
        // The script records its working directory, which must be the folder that holds it.
        QTRY_COMPARE(read(t.path(QStringLiteral("ran"))).trimmed(), folder);

        const QByteArray document = folder + "/notes\xfe 100%.txt";
        QVERIFY(::close(::open(document.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644)) == 0);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const bool opened = desktop::openPath(core::decodePath(document));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(opened);
        QCOMPARE(catcher.urls.size(), 1);
        // Each byte is percent-encoded on its own: the non-UTF-8 byte becomes %FE, the space %20
        // and % itself %25.
        QCOMPARE(catcher.urls[0].toEncoded(), "file://" + folder + "/notes%FE%20100%25.txt");
    }

    void entriesForType()
    {
        write(sys() + QStringLiteral("/applications/viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=text/plain;\n");
        write(sys() + QStringLiteral("/applications/kde/editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %U\n");
        // Editor has no MimeType line, so the cache line is the only thing that ties it to the C
        // source type.
        write(sys() + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/x-csrc=kde-editor.desktop;\n");
        // The entries written here are all left out for different reasons: Hidden=true, a TryExec
        // that does not exist, and Type=Link.
        write(sys() + QStringLiteral("/applications/gone.desktop"),
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\nMimeType=text/plain;\n");
        write(sys() + QStringLiteral("/applications/missing.desktop"),
              "[Desktop Entry]\nType=Application\nName=Missing\nExec=nope\nTryExec=/no/such/program\n"
              "MimeType=text/plain;\n");
        write(sys() + QStringLiteral("/applications/link.desktop"),
              "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\nMimeType=text/plain;\n");
        // The user's own copy of an entry wins over the system's.
        write(data() + QStringLiteral("/applications/viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=My Viewer\nExec=myviewer %f\nMimeType=text/plain;\n");

        QStringList ids;
        for (const DesktopEntry &e : desktop::entriesFor(QStringLiteral("text/x-csrc")))
            ids << e.id + QLatin1Char('=') + e.name;
        // The C source type's own application first, then those of its parent text/plain
        // (the system's own applications may follow).
        QVERIFY(ids.size() >= 2);
        QCOMPARE(ids.first(), QStringLiteral("kde-editor.desktop=Editor"));
        QVERIFY(ids.contains(QStringLiteral("viewer.desktop=My Viewer")));
        // Only one viewer.desktop appears, and it carries the user's name, My Viewer.
        QCOMPARE(ids.filter(QStringLiteral("viewer.desktop")).size(), 1);
        for (const char *left : {"gone.desktop", "missing.desktop", "link.desktop"})
            QVERIFY2(ids.filter(QLatin1String(left)).isEmpty(), left);
    }

    void alwaysUseWritesMimeapps()
    {
        const QString file = config() + QStringLiteral("/mimeapps.list");
        write(file, "# mine\n[Default Applications]\nimage/png=gimp.desktop;\ntext/plain=old.desktop;\n\n"
                    "[Added Associations]\ntext/plain=old.desktop;other.desktop;\n\n[Custom]\nkeep=1\n");
        QVERIFY(desktop::setDefault(QStringLiteral("text/plain"), QStringLiteral("viewer.desktop")));
        // The default is replaced in place, the chosen id is put first in Added Associations with
        // the old ids kept after it, and the comment and unknown sections survive byte for byte.
        QCOMPARE(read(file),
                 QByteArray("# mine\n[Default Applications]\nimage/png=gimp.desktop;\n"
                            "text/plain=viewer.desktop;\n\n[Added Associations]\n"
                            "text/plain=viewer.desktop;old.desktop;other.desktop;\n\n[Custom]\nkeep=1\n"));
        QCOMPARE(desktop::defaultFor(QStringLiteral("text/plain")), QStringLiteral("viewer.desktop"));

        QFile::remove(file);
        // With no file present, a new one is created holding just the two sections.
        QVERIFY(desktop::setDefault(QStringLiteral("text/plain"), QStringLiteral("viewer.desktop")));
        QCOMPARE(read(file), QByteArray("[Default Applications]\ntext/plain=viewer.desktop;\n\n"
                                        "[Added Associations]\ntext/plain=viewer.desktop;\n"));
    }

    void dialogRunsTheChoiceAndRemembersIt()
    {
        TempTree t;
        // The apostrophe and # would need quoting in a shell.
        const QString file = t.file(QStringLiteral("note's #1.txt"), 0, "hello");
        const QString out = t.path(QStringLiteral("copied"));
        write(data() + QStringLiteral("/applications/copier.desktop"),
              "[Desktop Entry]\nType=Application\nName=Copier\nExec=/usr/bin/cp %f " +
                  QFile::encodeName(out) + "\nMimeType=text/plain;\n");
        OpenWithDialog d(file);
        // The type comes from the file, and its .txt name with plain content gives text/plain.
        QCOMPARE(d.mimeType(), QStringLiteral("text/plain"));
        const QList<QListWidgetItem *> found =
            d.lstApps->findItems(QStringLiteral("Copier"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        d.lstApps->setCurrentItem(found.first());
        d.chkAlways->setChecked(true);
        // Accepting both launches the chosen entry and, because Always is checked, records it as
        // the default.
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QTRY_COMPARE(read(out), QByteArray("hello"));
        QCOMPARE(desktop::defaultFor(QStringLiteral("text/plain")), QStringLiteral("copier.desktop"));
    }

    void commandBecomesAnEntry()
    {
        // The backslash escapes the space, which stays in front of y as the separate argument "
        // y", while the quoted path stays whole.
        const QString id = desktop::addCommandEntry(QStringLiteral("\"/opt/my tool/bin\" --x \\ y"),
                                                    QStringLiteral("text/plain"));
        QVERIFY(!id.isEmpty());
        const DesktopEntry e = desktop::findEntry(id);
        QVERIFY(e.isValid());
        // The generated entry is marked noDisplay.
        QVERIFY(e.noDisplay);
        QCOMPARE(desktop::execArguments(e, {QStringLiteral("/f")}),
                 (QStringList{"/opt/my tool/bin", "--x", " y", "/f"}));
    }
};

// QTEST_MAIN creates an application object, which the dialog's widgets need.
QTEST_MAIN(TestOpenWith)
#include "test_openwith.moc"
