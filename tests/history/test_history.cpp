/*
 * Checks the back and forward history of folders. Window drives a NavigationHistory from short
 * step scripts, and the table-driven tests compare the folder shown, the entries, the position,
 * the Back/Forward states and the menu captions afterwards. Every move follows one order: ask the
 * history for a target with back, forward or choose, navigate there, then call endMove. The tests
 * expect the history to stop recording from the start of a move until endMove, so the recordChange
 * made while navigating adds no entry. They also expect opening a folder to append after the last
 * entry, even after going back, and menus to list entries nearest first.
 */
#include "explorer/engine/navigationhistory.h"

#include <QTest>

using namespace explorer;

namespace {

// An explorer window as far as history goes: its folder, and every change of folder reported
// to the history as the window's tree reports it, also while a move navigates.
struct Window
{
    NavigationHistory history;
    QString current;

    // A new history ignores changes until recording is switched on; turning it on here makes the
    // first navigate the first entry, as newWindowStartsWithItsFirstFolder checks.
    Window() { history.setRecording(true); } // activated

    void navigate(const QString &path)
    {
        current = path;
        // Also called during moves: back() and forward() navigate through here, and only the
        // history's recording switch keeps those calls from adding entries.
        history.recordChange(path);
    }
    void back()
    {
        // A nullopt target, as at either end of the list, leaves the folder as it is, but endMove
        // still runs so recording is switched back on.
        if (const auto path = history.back())
            navigate(*path);
        history.endMove();
    }
    void forward()
    {
        if (const auto path = history.forward())
            navigate(*path);
        history.endMove();
    }
    void chooseItem(const QList<NavigationHistory::MenuItem> &menu, int n)
    {
        // n counts from 1 like the captions' &1, &2: b2 takes menu.at(1). The item's index is the
        // entry's place in entries(), not its place in the menu.
        const int index = menu.at(n - 1).index;
        history.choose(index);
        // The folder is read from entries() at the chosen index, after choose has moved the
        // position.
        navigate(history.entries().at(index));
        history.endMove();
    }

    // Steps: "+X" opens folder X, "<" Back, ">" Forward, "bN"/"fN" the N-th back/forward menu item.
    void run(const QString &script)
    {
        // Empty pieces from doubled spaces are skipped; a lone "+" still opens the empty path, and
        // a step that matches no branch is ignored.
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('+')))
                navigate(step.mid(1));
            else if (step == QLatin1String("<"))
                back();
            else if (step == QLatin1String(">"))
                forward();
            else if (step.startsWith(QLatin1Char('b')))
                chooseItem(history.backMenu(current), step.mid(1).toInt());
            else if (step.startsWith(QLatin1Char('f')))
                chooseItem(history.forwardMenu(current), step.mid(1).toInt());
        }
    }
};

// Flattens a menu to "caption=index" strings such as "&1 B=1", so a whole menu compares as one
// list.
QStringList captions(const QList<NavigationHistory::MenuItem> &menu)
{
    QStringList list;
    for (const auto &item : menu)
        list << item.caption + QLatin1Char('=') + QString::number(item.index);
    return list;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void moves_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("canBack");
        QTest::addColumn<bool>("canForward");
        QTest::newRow("visit A B C") << "+A +B +C"
                                     << "C"
                                     << "A,B,C" << 2 << true << false;
        QTest::newRow("back once") << "+A +B +C <"
                                   << "B"
                                   << "A,B,C" << 1 << true << true;
        QTest::newRow("back twice") << "+A +B +C < <"
                                    << "A"
                                    << "A,B,C" << 0 << false << true;
        QTest::newRow("then forward") << "+A +B +C < < >"
                                      << "B"
                                      << "A,B,C" << 1 << true << true;
        QTest::newRow("back at first stays") << "+A +B < <"
                                             << "A"
                                             << "A,B" << 0 << false << true;
        QTest::newRow("forward at last stays") << "+A +B >"
                                               << "B"
                                               << "A,B" << 1 << true << false;
        // Going back to A and opening D appends after C instead of dropping the forward entries:
        // four entries, position 3, no Forward.
        QTest::newRow("open after going back appends") << "+A +B +C < < +D"
                                                       << "D"
                                                       << "A,B,C,D" << 3 << true << false;
        // Back from D goes to the previous entry, C at index 2, not to A where D was opened from.
        QTest::newRow("back after that shows C") << "+A +B +C < < +D <"
                                                 << "C"
                                                 << "A,B,C,D" << 2 << true << true;
        QTest::newRow("repeats and empty entries kept") << "+A +A + +A"
                                                        << "A"
                                                        << "A,A,,A" << 3 << true << false;
        // At P4 the position is 4 and the back menu is &1 P3=3, &2 P2=2; b2 moves to index 2, and
        // Back then reaches P1 at index 1.
        QTest::newRow("second back item then Back") << "+P0 +P1 +P2 +P3 +P4 b2 <"
                                                    << "P1"
                                                    << "P0,P1,P2,P3,P4" << 1 << true << true;
        // From position 3 the back menu is &1 P2, &2 P1, &3 P0, so b3 goes to index 0; opening X
        // then appends it at index 4.
        QTest::newRow("menu choice then open appends") << "+P0 +P1 +P2 +P3 b3 +X"
                                                       << "X"
                                                       << "P0,P1,P2,P3,X" << 4 << true << false;
        // b3 from D at position 3 reaches A at 0; the forward menu from A is &1 B=1, &2 C=2, &3
        // D=3, so f2 lands on C at 2.
        QTest::newRow("forward item") << "+A +B +C +D b3 f2"
                                      << "C"
                                      << "A,B,C,D" << 2 << true << true;
    }
    void moves()
    {
        QFETCH(QString, script);
        QFETCH(QString, current);
        QFETCH(QString, entries);
        QFETCH(int, position);
        QFETCH(bool, canBack);
        QFETCH(bool, canForward);
        Window w;
        w.run(script);
        QCOMPARE(w.current, current);
        QCOMPARE(w.history.entries().join(QLatin1Char(',')), entries);
        QCOMPARE(w.history.position(), position);
        QCOMPARE(w.history.canBack(), canBack);
        QCOMPARE(w.history.canForward(), canForward);
        // Every step in run ends its move with endMove, so recording must be on again after any
        // script.
        QVERIFY(w.history.recording());
    }

    void newWindowStartsWithItsFirstFolder()
    {
        NavigationHistory h;
        // A new history does not record: the folder set while the window is built never becomes an
        // entry.
        QVERIFY(!h.recording());
        h.recordChange(QStringLiteral("/")); // while the window is created: not recorded
        // -1 means no entries; back, forward, endMove and both menus must then all do nothing.
        QCOMPARE(h.position(), -1);
        QVERIFY(!h.canBack() && !h.canForward());
        QVERIFY(!h.back());
        QVERIFY(!h.forward());
        h.endMove();
        QVERIFY(h.backMenu(QString()).isEmpty() && h.forwardMenu(QString()).isEmpty());

        h.setRecording(true); // activated
        h.recordChange(QStringLiteral("/home/ann"));
        QCOMPARE(h.entries(), QStringList{"/home/ann"});
        QCOMPARE(h.position(), 0);
        // False with a single entry, true once a second entry is added.
        QVERIFY(!h.backEnabledAfterAdd());
        h.recordChange(QStringLiteral("/tmp"));
        QVERIFY(h.backEnabledAfterAdd());
    }

    void movesNavigateWithRecordingOff()
    {
        Window w;
        w.run(QStringLiteral("+A +B"));
        // back() itself switches recording off and keeps it off until endMove, so the navigation
        // that follows a move is not recorded.
        const auto path = w.history.back();
        QCOMPARE(path, std::optional<QString>(QStringLiteral("A")));
        QVERIFY(!w.history.recording());
        w.history.endMove();
        QVERIFY(w.history.recording());
        // Index 5 is past the two entries: the position must stay at 0, where back() put it.
        w.history.choose(5); // not an entry: no move
        QCOMPARE(w.history.position(), 0);
        w.history.endMove();
    }

    void menus_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("back");
        QTest::addColumn<QStringList>("forward");
        // Entries A,B,A at position 2: entry 0 equals the current folder A and is left out, so
        // only B=1 remains.
        QTest::newRow("A B A skips the current folder")
            << "+A +B +A" << QStringList{"&1 B=1"} << QStringList{};
        // At E11 the position is 11; the menu takes the nine entries before it, E10 down to E2,
        // numbered &1 to &9, and E1 and E0 fall off.
        QTest::newRow("twelve entries, nine nearest")
            << "+E0 +E1 +E2 +E3 +E4 +E5 +E6 +E7 +E8 +E9 +E10 +E11"
            << QStringList{"&1 E10=10", "&2 E9=9", "&3 E8=8", "&4 E7=7", "&5 E6=6",
                           "&6 E5=5",   "&7 E4=4", "&8 E3=3", "&9 E2=2"}
            << QStringList{};
        QTest::newRow("forward from the middle")
            << "+A +B +C +D < <" << QStringList{"&1 A=0"} << QStringList{"&1 C=2", "&2 D=3"};
        // Qt menu texts treat & as a mnemonic marker, so a literal & in a path is doubled to show
        // as itself.
        QTest::newRow("ampersand shown as itself")
            << "+/R&D +/x" << QStringList{"&1 /R&&D=0"} << QStringList{};
    }
    void menus()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, back);
        QFETCH(QStringList, forward);
        Window w;
        w.run(script);
        QCOMPARE(captions(w.history.backMenu(w.current)), back);
        QCOMPARE(captions(w.history.forwardMenu(w.current)), forward);
    }

    void folderGoneLeavesTheEntryInTheForwardMenu()
    {
        // Navigating to a vanished folder leaves the tree on the root node (empty path), so
        // the entry at the position no longer equals the current folder.
        Window w;
        w.run(QStringLiteral("+A +B +C"));
        // back() moves the position to B, but the window is shown on the root node instead, so
        // current is cleared rather than navigated.
        w.history.back();
        w.current.clear();
        w.history.endMove();
        // The entry at the position, B, no longer equals the empty current folder, so it stays in
        // the forward menu ahead of C.
        QCOMPARE(captions(w.history.forwardMenu(w.current)), (QStringList{"&1 B=1", "&2 C=2"}));
    }
};

QTEST_APPLESS_MAIN(TestHistory)
#include "test_history.moc"
