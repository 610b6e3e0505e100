// The System Information lines from fixed os-release, /proc and uname texts.
#include "sysinfo/engine/systeminfo.h"
#include "sysinfofixture.h"

#include <QtTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT
private slots:
    void linesOfAFixedMachine()
    {
        // US English groups byte counts with commas.
        const QStringList lines =
            sysinfo::systemInfoLines(fixedFacts(), QLocale(QLocale::English, QLocale::UnitedStates));
        // Fourteen lines in fixed order. The three registration lines have nothing after the
        // colon, the CPU line joins vendor and model with two spaces, and empty strings are the
        // blank separator lines.
        const QStringList expected = {
            " Operating System: Debian GNU/Linux 12 (bookworm) (Build 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC "
            "Debian 6.1.76-1 (2024-02-01))",
            " Registered Owner: ",
            " Registered Organization: ",
            " Product ID: ",
            " CPU: GenuineIntel  Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz",
            "",
            " Computer Name: buildhost",
            " User Name: alice",
            " Network User Name: alice",
            " Default Printer: Office_Laser",
            "",
            " Total RAM: 68,719,476,736 bytes",
            " Available swap space: 0 bytes",
            " Percentage of swap space in use: 0%",
        };
        QCOMPARE(lines, expected);
    }

    void swapInUse_data()
    {
        QTest::addColumn<QString>("memInfo");
        QTest::addColumn<QString>("swapLine");
        QTest::addColumn<QString>("percentLine");
        // 102400 kB × 1024 = 104,857,600 bytes, the total rather than the free figure; in use is
        // (102400 − 76800) / 102400 = 25%.
        QTest::newRow("100 MB, 75 MB free") << "SwapTotal: 102400 kB\nSwapFree: 76800 kB\n"
                                            << " Available swap space: 104,857,600 bytes"
                                            << " Percentage of swap space in use: 25%";
        // Beyond 4 GiB a 32-bit count would wrap.
        QTest::newRow("16 GiB, 4 GiB free") << "SwapTotal: 16777216 kB\nSwapFree: 4194304 kB\n"
                                            << " Available swap space: 17,179,869,184 bytes"
                                            << " Percentage of swap space in use: 75%";
        // Missing swap lines count as zero, and a zero total gives 0% rather than a division by
        // zero.
        QTest::newRow("no swap lines at all") << "MemTotal: 1024 kB\n"
                                              << " Available swap space: 0 bytes"
                                              << " Percentage of swap space in use: 0%";
        // More free than total gives 0%, not a negative share.
        QTest::newRow("more free than total") << "SwapTotal: 100 kB\nSwapFree: 200 kB\n"
                                              << " Available swap space: 102,400 bytes"
                                              << " Percentage of swap space in use: 0%";
        // A figure that is not a number counts as zero.
        QTest::newRow("unreadable figure") << "SwapTotal: lots kB\nSwapFree: 0 kB\n"
                                           << " Available swap space: 0 bytes"
                                           << " Percentage of swap space in use: 0%";
    }
    void swapInUse()
    {
        QFETCH(QString, memInfo);
        QFETCH(QString, swapLine);
        QFETCH(QString, percentLine);
        sysinfo::SystemFacts f = fixedFacts();
        f.memInfo = memInfo;
        const QStringList lines =
            sysinfo::systemInfoLines(f, QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(lines.at(12), swapLine);
        QCOMPARE(lines.at(13), percentLine);
    }

    void bytesFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "134,217,728 bytes";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "134.217.728 bytes";
        // The C locale leaves separators out by default; the format always groups.
        QTest::newRow("C") << QLocale::c() << "134,217,728 bytes";
    }
    void bytesFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        // 128 << 20 = 134,217,728 bytes.
        QCOMPARE(sysinfo::bytesText(quint64(128) << 20, locale), text);
    }

    void sourcesWithOtherShapes_data()
    {
        QTest::addColumn<QString>("osRelease");
        QTest::addColumn<QString>("cpuInfo");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("cpu");
        QTest::newRow("escapes and single quotes") << "PRETTY_NAME='Say \\\"hi\\\" \\\\ OS'\n"
                                                   << "vendor_id : AuthenticAMD\nmodel name : Ryzen\n"
                                                   << " Operating System: Say \"hi\" \\ OS (Build r v)"
                                                   << " CPU: AuthenticAMD  Ryzen";
        // NAME alone is not used; without PRETTY_NAME the system is shown as "Linux". The ARM
        // "Processor" field fills the model and the vendor stays empty, which leaves three spaces
        // after "CPU:".
        QTest::newRow("unquoted, no pretty name, ARM") << "NAME=Alpine\n"
                                                       << "Processor\t: ARMv7 Processor rev 4 (v7l)\n"
                                                       << " Operating System: Linux (Build r v)"
                                                       << " CPU:   ARMv7 Processor rev 4 (v7l)";
        // Even empty sources give all fourteen lines.
        QTest::newRow("nothing readable") << ""
                                          << ""
                                          << " Operating System: Linux (Build r v)"
                                          << " CPU:   ";
    }
    void sourcesWithOtherShapes()
    {
        QFETCH(QString, osRelease);
        QFETCH(QString, cpuInfo);
        QFETCH(QString, first);
        QFETCH(QString, cpu);
        // A default `SystemFacts` with only the OS, CPU and kernel texts set, so every other line
        // must cope with empty inputs.
        sysinfo::SystemFacts f;
        f.osRelease = osRelease;
        f.cpuInfo = cpuInfo;
        f.kernelRelease = QStringLiteral("r");
        f.kernelVersion = QStringLiteral("v");
        const QStringList lines = sysinfo::systemInfoLines(f, QLocale::c());
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines.at(0), first);
        QCOMPARE(lines.at(4), cpu);
    }

    void thisMachineDescribesItself()
    {
        // Reads the running machine, so only facts true on any machine are checked.
        const sysinfo::SystemFacts f = sysinfo::readSystemFacts();
        QVERIFY(!f.kernelRelease.isEmpty());
        // `memInfoKb` returns an optional; `value_or(0)` makes a missing MemTotal fail the check.
        QVERIFY(sysinfo::memInfoKb(f.memInfo, QStringLiteral("MemTotal")).value_or(0) > 0);
        QVERIFY(!f.userName.isEmpty());
        QCOMPARE(f.networkUserName, f.userName);
    }

    void printedLinesLoseBlanksAndControls()
    {
        // Blanks around the text go, as do the control character \x01 and the carriage return.
        QCOMPARE(sysinfo::printedLine(QStringLiteral(" \t Total RAM: 1 bytes\x01\r ")),
                 QStringLiteral("Total RAM: 1 bytes"));
        // A line of blanks alone becomes an empty string.
        QCOMPARE(sysinfo::printedLine(QStringLiteral("  ")), QString());
    }
};

// Builds a main with a QCoreApplication only, since no widgets are created.
QTEST_GUILESS_MAIN(TestSystemInfo)
#include "test_systeminfo.moc"
