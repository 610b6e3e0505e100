// Starting programs: PATH-only lookup, a path taken on purpose, desktop-entry quoting, the
// shell fallback in the folder, the Run box's history rule, candidate lists and the user
// tools' stored forms. Real processes: fake programs on a test PATH record what they got.
#include "fakeprograms.h"
#include "tools/engine/launcher.h"
#include "tools/engine/usertools.h"

#include <QtTest>

using namespace tools;

class TestLauncher : public QObject
{
    Q_OBJECT
private slots:
    void runLine_data();
    void runLine();
    void plantedProgramRunsOnlyOnPurpose();
    void fallbackRunsTheLineWithTheShellInTheFolder();
    void nothingStarts();
    void history_data();
    void history();
    void pathLookupSkipsRelativeEntries();
    void candidates();
    void userToolCommands();
    void storedForms_data();
    void storedForms();
};

void TestLauncher::runLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("one parameter") << "prog readme.txt" << QStringList{"readme.txt"};
    QTest::newRow("none") << "prog" << QStringList{};
    QTest::newRow("quoted") << "prog \"a b\" c\\ d 'e'" << QStringList{"a b", "c d", "'e'"};
    QTest::newRow("shell words stay words") << "prog $HOME;rm x|y" << QStringList{"$HOME;rm", "x|y"};
}

void TestLauncher::runLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    FakePrograms fake;
    const QString prog = fake.add(QStringLiteral("prog"));
    const QString folder = fake.dir(QStringLiteral("docs"));
    QString working = QStringLiteral("unchanged");
    QVERIFY(runCommandLine(line, folder, &working));
    QCOMPARE(fake.recorded(QStringLiteral("prog")), (QStringList{folder, prog} + args));
    QCOMPARE(working, QStringLiteral("unchanged")); // only the fallback moves it
}

void TestLauncher::plantedProgramRunsOnlyOnPurpose()
{
    FakePrograms fake;
    const QString folder = fake.dir(QStringLiteral("browsed"));
    fake.add(folder + QStringLiteral("/planted"));
    QString working;
    // The bare name is not in PATH: the shell gets the line and does not find it either.
    QVERIFY(runCommandLine(QStringLiteral("planted"), folder, &working));
    QVERIFY(fake.recorded(QStringLiteral("planted"), 1000).isEmpty());
    QVERIFY(runCommandLine(QStringLiteral("./planted x"), folder, &working));
    QCOMPARE(fake.recorded(QStringLiteral("planted")), (QStringList{folder, folder + "/./planted", "x"}));
}

void TestLauncher::fallbackRunsTheLineWithTheShellInTheFolder()
{
    FakePrograms fake;
    const QString shell = fake.add(QStringLiteral("fakesh"));
    qputenv("SHELL", QFile::encodeName(shell));
    const QString folder = fake.dir(QStringLiteral("here"));
    QString working = QStringLiteral("/");
    QVERIFY(runCommandLine(QStringLiteral("dir /w"), folder, &working));
    QCOMPARE(fake.recorded(QStringLiteral("fakesh")), (QStringList{folder, shell, "-c", "dir /w"}));
    QCOMPARE(working, folder);
}

void TestLauncher::nothingStarts()
{
    FakePrograms fake;
    QString working = QStringLiteral("kept");
    QVERIFY(!runCommandLine(QStringLiteral("nothing here"), fake.root() + QStringLiteral("/gone"), &working));
    QCOMPARE(working, QStringLiteral("kept"));
    QVERIFY(!startUserToolCommand(QStringLiteral("no-such-program -x"), fake.root()));
    QVERIFY(!startUserToolCommand(QString(), fake.root()));
}

void TestLauncher::history_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("adds");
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
    fake.add(folder + QStringLiteral("/tool"));
    QVERIFY(QDir::setCurrent(folder));
    qputenv("PATH", ":.:bin:" + QFile::encodeName(fake.bin()));
    QCOMPARE(findInPath(QStringLiteral("tool")), QString());
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
}

void TestLauncher::candidates()
{
    FakePrograms fake;
    const QStringList list{"gnome-calculator", "kcalc", "xcalc"};
    QCOMPARE(firstAvailable(list), QString());
    const QString kcalc = fake.add(QStringLiteral("kcalc"));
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
    QCOMPARE(fake.recorded(QStringLiteral("my tool --x")), (QStringList{fake.root(), spaced}));
    // Otherwise program and arguments by the quoting rules.
    const QString editor = fake.add(QStringLiteral("editor"));
    QVERIFY(startUserToolCommand(QStringLiteral("editor --new \"a b\""), fake.root()));
    QCOMPARE(fake.recorded(QStringLiteral("editor")), (QStringList{fake.root(), editor, "--new", "a b"}));
}

void TestLauncher::storedForms_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isTool");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("command");
    QTest::newRow("empty") << "" << false << ""
                           << "";
    QTest::newRow("lone separator") << "\b" << false << ""
                                    << "";
    QTest::newRow("tool") << "D\bc" << true << "D"
                          << "c";
    QTest::newRow("no separator") << "xcalc -rpn" << true << ""
                                  << "xcalc -rpn";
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
    if (stored.count(QChar(8)) == 1)
        QCOMPARE(storeUserTool(description, command), stored);
    // Control characters typed into a cell never reach the stored form.
    QCOMPARE(storeUserTool(QStringLiteral("a\bb\t"), QStringLiteral("c\nd")), QStringLiteral("ab\bcd"));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
