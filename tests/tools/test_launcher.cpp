// Starting programs: PATH-only lookup, a path taken on purpose, desktop-entry quoting, the
// shell fallback in the folder, the Run box's history rule, candidate lists and the user
// tools' stored forms. Real processes: fake programs on a test PATH record what they got.
#include "core/fs/pathcodec.h"
#include "fakeprograms.h"
#include "tools/engine/launcher.h"
#include "tools/engine/usertools.h"

#include <QtTest>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>

using namespace tools;

namespace {

// Runs a line and waits for what it tells; empty when it told nothing. The shell's verdict
// time is long unless given: the shell's own end decides.
std::optional<bool> runAndTell(const QString &line, const QString &folder, QString *working,
                               int verdictMs = 60000)
{
    // Local object handed to runCommandLine as the callback's context; verdictWhileTheShellRuns
    // shows the launcher's running work hangs under it, since its children empty once the shell is
    // reaped.
    QObject context;
    // Stays empty until the callback fires, so has_value() is the only sign that a verdict came at
    // all.
    std::optional<bool> ran;
    runCommandLine(
        line, folder, working, &context, [&ran](bool r) { ran = r; }, verdictMs);
    // Waits the verdict time plus 20 s of slack, so a verdict sent right at the limit is still
    // caught: with the default 60000 ms the wait is 80000 ms. The result is dropped because an
    // empty `ran` already tells the caller nothing came.
    [[maybe_unused]] const bool told = QTest::qWaitFor([&ran] { return ran.has_value(); }, verdictMs + 20000);
    return ran;
}

} // namespace

// Each slot ending in _data fills a table whose rows drive the slot of the same name once per row,
// through QFETCH.
class TestLauncher : public QObject
{
    Q_OBJECT
private slots:
    void runLine_data();
    void runLine();
    void plantedProgramRunsOnlyOnPurpose_data();
    void plantedProgramRunsOnlyOnPurpose();
    void fallbackRunsTheLineWithTheShellInTheFolder();
    void shellVerdicts_data();
    void shellVerdicts();
    void verdictWhileTheShellRuns();
    void nothingStarts();
    void cleanedPaths_data();
    void cleanedPaths();
    void history_data();
    void history();
    void pathLookupSkipsRelativeEntries();
    void candidates();
    void userToolCommands();
    void fieldCodes_data();
    void fieldCodes();
    void toolGetsTheSelectionAsItIs_data();
    void toolGetsTheSelectionAsItIs();
    void storedForms_data();
    void storedForms();
};

void TestLauncher::runLine_data()
{
    // `line` is what is typed; `args` is what the program must get after its own name.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one parameter") << "prog readme.txt" << QStringList{"readme.txt"};
    QTest::newRow("none") << "prog" << QStringList{};
    // Double quotes and a backslash join words, while single quotes are no quoting at all and stay
    // inside the argument.
    QTest::newRow("quoted") << "prog \"a b\" c\\ d 'e'" << QStringList{"a b", "c d", "'e'"};
    // $HOME is not expanded and ; and | are plain characters, so the line was split and started
    // directly, not handed to a shell.
    QTest::newRow("shell words stay words") << "prog $HOME;rm x|y" << QStringList{"$HOME;rm", "x|y"};
}

void TestLauncher::runLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    // The fixture's PATH holds only its bin folder and SHELL is /bin/sh, so nothing outside the
    // test can answer to "prog".
    FakePrograms fake;
    const QString prog = fake.add(QStringLiteral("prog"));
    const QString folder = fake.dir(QStringLiteral("docs"));
    // A marker value: runCommandLine must leave it alone on a direct start.
    QString working = QStringLiteral("unchanged");
    QCOMPARE(runAndTell(line, folder, &working), std::optional<bool>(true));
    // The first line is the program's working folder and the second its $0, the full path in bin,
    // so the launcher started the path it found, in `folder`.
    QCOMPARE(fake.recorded(QStringLiteral("prog")), (QStringList{folder, prog} + args));
    QCOMPARE(working, QStringLiteral("unchanged")); // only the fallback moves it
}

void TestLauncher::plantedProgramRunsOnlyOnPurpose_data()
{
    // Each row puts entries before bin that a shell would read as the current folder ("", ".") or
    // a folder under it ("sub").
    QTest::addColumn<QByteArray>("path"); // before the test's bin folder
    QTest::newRow("absolute entries only") << QByteArray();
    QTest::newRow("empty entry") << QByteArray(":");
    QTest::newRow("dot") << QByteArray(".:");
    QTest::newRow("relative") << QByteArray("sub:");
}

void TestLauncher::plantedProgramRunsOnlyOnPurpose()
{
    QFETCH(QByteArray, path);
    FakePrograms fake;
    const QString folder = fake.dir(QStringLiteral("browsed"));
    // One planted copy in the browsed folder, reachable through "" or "."; the next in
    // browsed/sub, reachable through "sub".
    fake.add(folder + QStringLiteral("/planted"));
    fake.add(fake.dir(QStringLiteral("browsed/sub")) + QStringLiteral("/planted"));
    // Replaces the fixture's PATH for this row only.
    qputenv("PATH", path + QFile::encodeName(fake.bin()));
    QString working;
    // The bare name is not in PATH's absolute folders: neither the start nor the shell finds it.
    QCOMPARE(runAndTell(QStringLiteral("planted"), folder, &working), std::optional<bool>(false));
    // A short wait is enough, since no record is expected.
    QVERIFY(fake.recorded(QStringLiteral("planted"), 500).isEmpty());
    // An explicit "./" path is taken on purpose and runs; $0 shows the folder joined to the path
    // as typed, "./" kept.
    QCOMPARE(runAndTell(QStringLiteral("./planted x"), folder, &working), std::optional<bool>(true));
    QCOMPARE(fake.recorded(QStringLiteral("planted")), (QStringList{folder, folder + "/./planted", "x"}));
}

void TestLauncher::fallbackRunsTheLineWithTheShellInTheFolder()
{
    FakePrograms fake;
    // A recording program stands in for the shell, so the test sees exactly how it was started.
    const QString shell = fake.add(QStringLiteral("fakesh"));
    qputenv("SHELL", QFile::encodeName(shell));
    const QString folder = fake.dir(QStringLiteral("here"));
    // "/" differs from `folder`, so the test can see the fallback write the folder.
    QString working = QStringLiteral("/");
    // "dir" is not in PATH, so the line falls back to $SHELL; the fake shell ends with status 0,
    // hence true.
    QCOMPARE(runAndTell(QStringLiteral("dir /w"), folder, &working), std::optional<bool>(true));
    // The shell gets "-c" and the whole line untouched, and runs in the folder.
    QCOMPARE(fake.recorded(QStringLiteral("fakesh")), (QStringList{folder, shell, "-c", "dir /w"}));
    QCOMPARE(working, folder);
}

void TestLauncher::shellVerdicts_data()
{
    // The rows show how the shell's exit status becomes the verdict: 127 (not found) and 126 (not
    // executable) mean the line did not run, while any other status, 3 included, means it ran.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ran");
    QTest::newRow("unknown program (127)") << "no-such-program --x" << false;
    QTest::newRow("a typo in the first word") << "prgo readme.txt" << false;
    QTest::newRow("found but not executable (126)") << "X=1 ./plain.txt" << false;
    QTest::newRow("a line that ran and failed") << "exit 3" << true;
    // "X=1" is no program, so even this line goes to the shell, which runs prog and exits 0.
    QTest::newRow("a shell line that ran") << "X=1 prog a; exit 0" << true;
    // An empty line also goes to the shell, which exits 0 and so counts as having run.
    QTest::newRow("empty") << "" << true;
}

void TestLauncher::shellVerdicts()
{
    QFETCH(QString, line);
    QFETCH(bool, ran);
    FakePrograms fake;
    fake.add(QStringLiteral("prog"));
    const QString folder = fake.dir(QStringLiteral("here"));
    // An empty file without execute permission, for the 126 row.
    QFile plain(folder + QStringLiteral("/plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString working;
    QCOMPARE(runAndTell(line, folder, &working), std::optional<bool>(ran));
    // Every row, the empty one too, went through the shell fallback, since each moves `working` to
    // the folder.
    QCOMPARE(working, folder);
}

void TestLauncher::verdictWhileTheShellRuns()
{
    // A line still running when the verdict time is up has run; the shell is reaped later.
    FakePrograms fake;
    // Loops until the file named by its first argument exists; the name is relative, so it is
    // looked up in the shell's working folder.
    const QString waiter = fake.bin() + QStringLiteral("/waitfor");
    QFile f(waiter);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nwhile [ ! -e \"$1\" ]; do /bin/sleep 0.05; done\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString folder = fake.dir(QStringLiteral("here"));
    QObject context;
    std::optional<bool> ran;
    // A null `working` is accepted. The line ends with 127, but only once "stop" exists, long
    // after the 200 ms verdict time.
    runCommandLine(
        QStringLiteral("X=1 waitfor stop; exit 127"), folder, nullptr, &context, [&ran](bool r) { ran = r; },
        200);
    // At 200 ms the shell is still waiting, so the verdict is true.
    QTRY_COMPARE_WITH_TIMEOUT(ran, std::optional<bool>(true), 20000);
    // Creating "stop" in the shell's folder lets waitfor end, and with it the shell, exiting 127.
    QFile stop(folder + QStringLiteral("/stop"));
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    // Its later status changes nothing, and the shell is reaped once it ends.
    QTRY_VERIFY_WITH_TIMEOUT(context.children().isEmpty(), 20000);
    // waitpid(-1, WNOHANG) fails with ECHILD only when this process has no child left, so the
    // shell was reaped, not left as a zombie.
    QVERIFY(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    // The later 127 did not turn the verdict into false.
    QCOMPARE(ran, std::optional<bool>(true));
}

void TestLauncher::nothingStarts()
{
    FakePrograms fake;
    QString working = QStringLiteral("kept");
    // The folder does not exist, so nothing starts, not even the shell, and `working` is not
    // touched.
    QCOMPARE(runAndTell(QStringLiteral("nothing here"), fake.root() + QStringLiteral("/gone"), &working),
             std::optional<bool>(false));
    QCOMPARE(working, QStringLiteral("kept"));
    // startUserToolCommand reports false both for an unknown program and for an empty command.
    QVERIFY(!startUserToolCommand(QStringLiteral("no-such-program -x"), fake.root()));
    QVERIFY(!startUserToolCommand(QString(), fake.root()));
}

void TestLauncher::cleanedPaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("cleaned");
    QTest::newRow("absolute kept") << QByteArray("/usr/bin:/bin") << QByteArray("/usr/bin:/bin");
    // Empty entries go and the others keep their order.
    QTest::newRow("empty entries dropped") << QByteArray(":/usr/bin::/bin:") << QByteArray("/usr/bin:/bin");
    // Every relative entry goes ("." and "bin" and "../y"), leaving only the absolute one.
    QTest::newRow("relative dropped") << QByteArray(".:bin:/opt/x/bin:../y") << QByteArray("/opt/x/bin");
}

void TestLauncher::cleanedPaths()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, cleaned);
    QCOMPARE(cleanedPath(path), cleaned);
    // Nothing absolute left: the system's standard folders, never an empty $PATH (which a shell
    // reads as the current folder).
    for (const QByteArray &none : {QByteArray(), QByteArray(".::x")}) {
        const QByteArray standard = cleanedPath(none);
        QVERIFY(!standard.isEmpty());
        for (const QByteArray &dir : standard.split(':'))
            QVERIFY2(dir.startsWith('/'), standard.constData());
    }
}

void TestLauncher::history_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("adds");
    // The rule: a line is added unless it is empty or exactly equal, case included, to the first
    // entry; an equal entry further down blocks nothing.
    QTest::newRow("empty history") << QStringList{} << "a" << true;
    QTest::newRow("same as first") << QStringList{"a", "b"} << "a" << false;
    QTest::newRow("same as second") << QStringList{"b", "a"} << "a" << true;
    QTest::newRow("case differs") << QStringList{"A"} << "a" << true;
    QTest::newRow("empty line") << QStringList{} << "" << false;
}

void TestLauncher::history()
{
    QFETCH(QStringList, history);
    QFETCH(QString, line);
    QFETCH(bool, adds);
    QCOMPARE(addsToHistory(history, line), adds);
}

void TestLauncher::pathLookupSkipsRelativeEntries()
{
    FakePrograms fake;
    const QString folder = fake.dir(QStringLiteral("cwd"));
    // "tool" sits in the current folder, so "", "." or "bin" (as cwd/bin) would each reach it if
    // relative entries were honoured.
    fake.add(folder + QStringLiteral("/tool"));
    QVERIFY(QDir::setCurrent(folder));
    qputenv("PATH", ":.:bin:" + QFile::encodeName(fake.bin()));
    QCOMPARE(findInPath(QStringLiteral("tool")), QString());
    // Leaves the test's folder so later tests do not run from inside it.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
}

void TestLauncher::candidates()
{
    FakePrograms fake;
    const QStringList list{"gnome-calculator", "kcalc", "xcalc"};
    // With no candidate in PATH the result is an empty string.
    QCOMPARE(firstAvailable(list), QString());
    const QString kcalc = fake.add(QStringLiteral("kcalc"));
    // First in the list but not executable, so it is passed over and the next, kcalc, is returned
    // by full path.
    QFile plain(fake.bin() + QStringLiteral("/gnome-calculator")); // present but not executable
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(firstAvailable(list), kcalc);
}

void TestLauncher::userToolCommands()
{
    FakePrograms fake;
    // A path with spaces picked with Browse runs as it stands, without parameters.
    const QString spaced = fake.add(fake.dir(QStringLiteral("My Tools")) + QStringLiteral("/my tool --x"));
    QVERIFY(startUserToolCommand(spaced, fake.root()));
    // Only $0 was recorded, so it ran with no parameters, in the folder passed in.
    QCOMPARE(fake.recorded(QStringLiteral("my tool --x")), (QStringList{fake.root(), spaced}));
    // Otherwise program and arguments by the quoting rules.
    const QString editor = fake.add(QStringLiteral("editor"));
    QVERIFY(startUserToolCommand(QStringLiteral("editor --new \"a b\""), fake.root()));
    QCOMPARE(fake.recorded(QStringLiteral("editor")), (QStringList{fake.root(), editor, "--new", "a b"}));
}

using Starts = QList<QStringList>;

void TestLauncher::fieldCodes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("items");
    // Each inner list is one process's argument vector, in start order; an empty `starts` means
    // expandFieldCodes refuses the command (nullopt).
    QTest::addColumn<Starts>("starts"); // none: refused
    const QStringList two{"/t/a b.txt", "/t/c"};
    const QString uriA = "file:///t/a%20b.txt", uriC = "file:///t/c";
    // %F as a word of its own becomes one argument per item, a space inside a name not splitting
    // it.
    QTest::newRow("%F: every item") << "prog -x %F" << two << Starts{{"prog", "-x", two[0], two[1]}};
    QTest::newRow("%F: none") << "prog %F -y" << QStringList{} << Starts{{"prog", "-y"}};
    // %f starts the program once per item.
    QTest::newRow("%f: once per item") << "prog %f" << two << Starts{{"prog", two[0]}, {"prog", two[1]}};
    QTest::newRow("%f: one item") << "prog %f" << two.mid(0, 1) << Starts{{"prog", two[0]}};
    // With no items %f leaves no empty argument behind, and the program still starts once.
    QTest::newRow("%f: none leaves no argument") << "prog %f -y" << QStringList{} << Starts{{"prog", "-y"}};
    QTest::newRow("%f inside a word") << "prog --in=%f" << two.mid(1) << Starts{{"prog", "--in=/t/c"}};
    // A quoted %f is still replaced, the quotes go and "a b.txt" stays one argument.
    QTest::newRow("%f quoted") << "prog \"%f\"" << two.mid(0, 1) << Starts{{"prog", two[0]}};
    // URI codes percent-encode: the space in "a b.txt" becomes %20.
    QTest::newRow("%U") << "prog %U" << two << Starts{{"prog", uriA, uriC}};
    QTest::newRow("%u: once per item") << "prog %u" << two << Starts{{"prog", uriA}, {"prog", uriC}};
    QTest::newRow("%d: the folder shown")
        << "prog %d --x=%d/" << two << Starts{{"prog", "/shown", "--x=/shown/"}};
    QTest::newRow("%c: the tool's name") << "prog %c" << two << Starts{{"prog", "My Tool"}};
    // "%%" yields a single "%", so "%%f" ends as the literal "%f", not as a file code.
    QTest::newRow("%%: a percent") << "prog 100%% %%f" << two << Starts{{"prog", "100%", "%f"}};
    // Codes with no use here are removed: a word that was only codes leaves no argument, and
    // "x%iy" becomes "xy".
    QTest::newRow("codes of no use vanish")
        << "prog %i %k %D %n%N %v %m x%iy" << two << Starts{{"prog", "xy"}};
    QTest::newRow("unknown code") << "prog %x" << two << Starts{};
    QTest::newRow("lone percent at the end") << "prog 100%" << two << Starts{};
    // Refused rows: an unknown code, a trailing lone "%", two file codes, %F inside a word, an
    // unclosed quote, and a command whose only word expands to nothing.
    QTest::newRow("two file codes") << "prog %f %F" << two << Starts{};
    QTest::newRow("%F inside a word") << "prog --all=%F" << two << Starts{};
    QTest::newRow("broken quoting") << "prog \"%F" << two << Starts{};
    QTest::newRow("no program left") << "%f" << QStringList{} << Starts{};
}

void TestLauncher::fieldCodes()
{
    QFETCH(QString, command);
    QFETCH(QStringList, items);
    QFETCH(Starts, starts);
    const std::optional<Starts> got =
        expandFieldCodes(command, {items, QStringLiteral("/shown"), QStringLiteral("My Tool")});
    // An empty `starts` row expects nullopt; any other expects exactly these starts.
    QCOMPARE(got.has_value(), !starts.isEmpty());
    if (got)
        QCOMPARE(*got, starts);
}

void TestLauncher::toolGetsTheSelectionAsItIs_data()
{
    QTest::addColumn<QString>("command");
    // `uris`: the tool expects file URIs; `perItem`: one start per item rather than one for all.
    QTest::addColumn<bool>("uris");
    QTest::addColumn<bool>("perItem");
    QTest::newRow("%F") << "argv --files %F" << false << false;
    QTest::newRow("%f") << "argv --file %f" << false << true;
    QTest::newRow("%U") << "argv --uris %U" << true << false;
}

void TestLauncher::toolGetsTheSelectionAsItIs()
{
    // Names a shell would split, unquote or run, and one that is not UTF-8: each reaches the tool
    // as one argument holding the name's bytes.
    QFETCH(QString, command);
    QFETCH(bool, uris);
    QFETCH(bool, perItem);
    FakePrograms fake;
    const QString argv = fake.addArgvWriter(QStringLiteral("argv"));
    const QByteArray folder = QFile::encodeName(fake.dir(QStringLiteral("shown")));
    // A space, quotes, a command substitution, a newline and a byte that is not UTF-8.
    const QList<QByteArray> names{"a b.txt", "it's \"q\"", "$(touch pwned)", "two\nlines", "bad\xff.bin"};
    QStringList items;
    for (const QByteArray &n : names) {
        const QByteArray path = folder + '/' + n;
        // Made through the raw bytes, since the last name has no exact form as QString text.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The items hold decodePath's forms of the names; the tool must still receive the exact
        // bytes.
        items << core::decodePath(path);
    }
    QVERIFY(startUserToolCommand(command, fake.root(), {items, core::decodePath(folder), QString()}));
    // words[0] is "argv" and words[1] the option, e.g. "--files"; only these two precede the code.
    const QList<QByteArray> words = command.toUtf8().split(' ').mid(0, 2);
    QList<QList<QByteArray>> expected;
    // The writer records $0, the full path found in bin, then the option.
    QList<QByteArray> all{QFile::encodeName(argv), words[1]};
    for (const QByteArray &n : names) {
        const QByteArray arg =
            uris ? "file://" + QByteArray(folder + '/' + n).toPercentEncoding("/!$&'()*+,;=:@")
                 : folder + '/' + n;
        if (perItem)
            expected << QList<QByteArray>{QFile::encodeName(argv), words[1], arg};
        else
            all << arg;
    }
    if (!perItem)
        expected << all;
    // argvs sorts what it reads, and per-item starts may end in any order, so the expected list is
    // sorted too.
    std::sort(expected.begin(), expected.end());
    // Waits for five records with %f and for one otherwise.
    QCOMPARE(fake.argvs(QStringLiteral("argv"), int(expected.size())), expected);
    // The working folder is fake.root(), so a shell running "$(touch pwned)" would have made this
    // file.
    QVERIFY(!QFile::exists(fake.root() + QStringLiteral("/pwned")));
}

void TestLauncher::storedForms_data()
{
    // The stored form is a description and a command joined by a backspace (QChar 8).
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isTool");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("command");
    // Empty text and a lone separator both mean an unused slot.
    QTest::newRow("empty") << "" << false << ""
                           << "";
    QTest::newRow("lone separator") << "\b" << false << ""
                                    << "";
    QTest::newRow("tool") << "D\bc" << true << "D"
                          << "c";
    // Without a separator the whole text is the command and the description is empty, yet it
    // counts as a tool.
    QTest::newRow("no separator") << "xcalc -rpn" << true << ""
                                  << "xcalc -rpn";
    // Only the first separator splits; a later one stays in the command.
    QTest::newRow("second separator") << "D\bc\bd" << true << "D"
                                      << "c\bd";
}

void TestLauncher::storedForms()
{
    QFETCH(QString, stored);
    QFETCH(bool, isTool);
    QFETCH(QString, description);
    QFETCH(QString, command);
    QCOMPARE(isUserTool(stored), isTool);
    const UserTool tool = parseUserTool(stored);
    QCOMPARE(tool.description, description);
    QCOMPARE(tool.command, command);
    // Round trips only hold for one separator: storeUserTool always writes exactly one, so the
    // lone-separator row checks that ("", "") is stored as "\b".
    if (stored.count(QChar(8)) == 1)
        QCOMPARE(storeUserTool(description, command), stored);
    // Control characters typed into a cell never reach the stored form.
    QCOMPARE(storeUserTool(QStringLiteral("a\bb\t"), QStringLiteral("c\nd")), QStringLiteral("ab\bcd"));
}

// No widgets here; the application object still gives qWaitFor an event loop to deliver the
// launcher's callbacks.
QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
