// Network drives over a fake gio on a test PATH: the address on the command line, the
// credentials only on standard input, answered to gio's own questions; a wrong password ends
// the attempt; the listing keeps network mounts only; unmounting names the chosen mount.
#include "fakeprograms.h"
#include "tools/engine/networkdrive.h"

#include <QtTest>
#include <csignal>
#include <thread>

using namespace tools;

namespace {

// Asks "User [me]: " when $FAKE_ASK_USER is set, then "Password: " until it hears "secret".
const char FakeGio[] = R"(#!/bin/sh
printf '%s\n' "$@" > "$QV_RECORD/gio.args"
[ -n "$FAKE_HANG" ] && { echo $$ > "$QV_RECORD/gio.pid"; exec /bin/sleep 600; }
case "$1 $2" in
"mount -l") /bin/cat "$QV_RECORD/mounts" 2>/dev/null; exit 0;;
"mount -u") [ -n "$FAKE_UNMOUNT_FAILS" ] && { echo "gio: $3: Not mounted" >&2; exit 2; }; exit 0;;
esac
: > "$QV_RECORD/gio.stdin"
if [ -n "$FAKE_ASK_USER" ]; then printf 'User [me]: '; read u; echo "user=$u" >> "$QV_RECORD/gio.stdin"; fi
while true; do
  printf 'Password: '
  read pw || exit 3
  echo "password=$pw" >> "$QV_RECORD/gio.stdin"
  [ "$pw" = secret ] && exit 0
done
)";

// Reads a file the fake gio wrote and returns its non-empty lines. A file that is not there yet
// gives an empty list, which cancelEndsGio polls on. The newline printf leaves after the last
// value adds no empty entry.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestNetworkDrive : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void addresses_data();
    void addresses();
    void mountAnswersOnStandardInput_data();
    void mountAnswersOnStandardInput();
    void wrongPasswordEndsTheAttempt();
    void withoutGio();
    void listAndUnmount();
    void cancelEndsGio_data();
    void cancelEndsGio();

private:
    // Replaced in init(), which destroys the previous instance, so every test function and data
    // row starts with fresh folders of its own.
    std::unique_ptr<FakePrograms> m_fake;
    // The folder the script writes under $QV_RECORD: gio.args, gio.stdin and gio.pid, plus the
    // mounts text that "mount -l" prints.
    QString m_record;
};

// Runs before every test function and every data row. The environment is process-wide, so a
// variable set by an earlier test, such as FAKE_HANG, would otherwise make later runs of gio ask,
// fail or hang.
void TestNetworkDrive::init()
{
    m_fake = std::make_unique<FakePrograms>();
    m_record = m_fake->dir(QStringLiteral("record"));
    QFile gio(m_fake->bin() + QStringLiteral("/gio"));
    QVERIFY(gio.open(QIODevice::WriteOnly));
    gio.write(FakeGio);
    gio.close();
    gio.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("FAKE_ASK_USER");
    qunsetenv("FAKE_UNMOUNT_FAILS");
    qunsetenv("FAKE_HANG");
}

// Only network schemes that name a host are usable. A file URL, an empty host, a bare path and a
// word starting with a dash, which gio would read as an option, are refused.
void TestNetworkDrive::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::newRow("smb") << "smb://server/share" << true;
    QTest::newRow("sftp with user") << "sftp://me@host/home" << true;
    QTest::newRow("nfs") << "nfs://host/export" << true;
    QTest::newRow("local file") << "file:///etc" << false;
    QTest::newRow("no host") << "smb:///share" << false;
    QTest::newRow("a path") << "/mnt/share" << false;
    QTest::newRow("an option") << "-u" << false;
}

void TestNetworkDrive::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    QCOMPARE(isNetworkAddress(address), usable);
}

void TestNetworkDrive::mountAnswersOnStandardInput_data()
{
    QTest::addColumn<bool>("asksUser");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("password only") << false << QStringList{"password=secret"};
    QTest::newRow("user, then password") << true << QStringList{"user=me", "password=secret"};
}

void TestNetworkDrive::mountAnswersOnStandardInput()
{
    QFETCH(bool, asksUser);
    QFETCH(QStringList, heard);
    if (asksUser)
        qputenv("FAKE_ASK_USER", "1");
    QString error;
    QVERIFY2(
        mountNetworkDrive(QStringLiteral("smb://host/share"), {"me", "WORKGROUP", "secret"}, &error, 10000),
        qPrintable(error));
    // The command line holds only the verb and the address; the user name, domain and password
    // never appear in it.
    QCOMPARE(linesOf(m_record + QStringLiteral("/gio.args")), (QStringList{"mount", "smb://host/share"}));
    // gio.stdin lists what the script read, in order. With FAKE_ASK_USER the user prompt comes
    // first and is answered with the user name before the password. The domain is never asked for,
    // so it is never heard.
    QCOMPARE(linesOf(m_record + QStringLiteral("/gio.stdin")), heard);
}

void TestNetworkDrive::wrongPasswordEndsTheAttempt()
{
    QString error;
    // The script asks for the password again after a wrong one; a single recorded line shows the
    // answer was given once and not repeated on the second prompt.
    QVERIFY(!mountNetworkDrive(QStringLiteral("smb://host/share"), {"me", "", "wrong"}, &error, 10000));
    QCOMPARE(error, QStringLiteral("The password was not accepted."));
    QCOMPARE(linesOf(m_record + QStringLiteral("/gio.stdin")), QStringList{"password=wrong"});
}

void TestNetworkDrive::withoutGio()
{
    QVERIFY(QFile::remove(m_fake->bin() + QStringLiteral("/gio")));
    QString error;
    // With the script removed there is no gio to start: mounting fails with a message, and listing
    // gives an empty list rather than an error.
    QVERIFY(!mountNetworkDrive(QStringLiteral("smb://host/share"), {}, &error, 10000));
    QCOMPARE(error, QStringLiteral("The program \"gio\" was not found."));
    QVERIFY(networkMounts().isEmpty());
}

void TestNetworkDrive::listAndUnmount()
{
    QFile list(m_record + QStringLiteral("/mounts"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Text laid out as "gio mount -l" prints it. The root mount under a drive and volume is a file
    // URL and is dropped, and Mount(3) repeats the address of Mount(1). That leaves two mounts, in
    // the order listed, each named by the text between the colon and the arrow.
    list.write("Drive(0): disk\n  Volume(0): root\n    Mount(0): root -> file:///\n"
               "Mount(1): share on host -> smb://host/share/\n"
               "Mount(2): home on box -> sftp://me@box/home/\n"
               "Mount(3): share on host -> smb://host/share/\n");
    list.close();
    const QList<NetworkMount> mounts = networkMounts();
    QCOMPARE(mounts.size(), 2);
    QCOMPARE(mounts[0].name, QStringLiteral("share on host"));
    QCOMPARE(mounts[0].address, QStringLiteral("smb://host/share/"));
    QCOMPARE(mounts[1].address, QStringLiteral("sftp://me@box/home/"));

    QString error;
    QVERIFY(unmountNetworkDrive(mounts[1].address, &error, 10000));
    QCOMPARE(linesOf(m_record + QStringLiteral("/gio.args")),
             (QStringList{"mount", "-u", "sftp://me@box/home/"}));
    // The error is gio's standard error line without its trailing newline.
    qputenv("FAKE_UNMOUNT_FAILS", "1");
    QVERIFY(!unmountNetworkDrive(mounts[1].address, &error, 10000));
    QCOMPARE(error, QStringLiteral("gio: sftp://me@box/home/: Not mounted"));
}

void TestNetworkDrive::cancelEndsGio_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("mount") << "mount";
    QTest::newRow("unmount") << "unmount";
    QTest::newRow("listing") << "listing";
}

// FAKE_HANG makes the script write its pid and exec sleep, so that pid stays the hanging process.
// A NetworkDriveJob given credentials mounts; one given only an address unmounts.
void TestNetworkDrive::cancelEndsGio()
{
    // A gio that never answers: a cancel ends it and the job, not the time limit.
    QFETCH(QString, kind);
    qputenv("FAKE_HANG", "1");
    std::unique_ptr<core::Job> job;
    if (kind == QLatin1String("mount"))
        job = std::make_unique<NetworkDriveJob>(QStringLiteral("smb://host/share"), Credentials{});
    else if (kind == QLatin1String("unmount"))
        job = std::make_unique<NetworkDriveJob>(QStringLiteral("smb://host/share/"));
    else
        job = std::make_unique<NetworkMountsJob>();
    // run() blocks until gio ends, so it runs on its own thread while this one waits for the pid
    // and cancels. The cast picks the concrete type the row created.
    std::thread worker([&job, kind] {
        if (kind == QLatin1String("listing"))
            static_cast<NetworkMountsJob &>(*job).run();
        else
            static_cast<NetworkDriveJob &>(*job).run();
    });
    const QString pidFile = m_record + QStringLiteral("/gio.pid");
    QTRY_VERIFY_WITH_TIMEOUT(!linesOf(pidFile).isEmpty(), 20000);
    const pid_t gio = pid_t(linesOf(pidFile).first().toInt());
    // Signal 0 only tests that the process exists, so gio is known to be running when the cancel
    // is sent.
    QVERIFY(gio > 0 && ::kill(gio, 0) == 0);
    job->cancel();
    const bool ended = QTest::qWaitFor([&job] { return !job->isRunning(); }, 20000);
    // Joined before QVERIFY, which returns on failure, because a std::thread still joinable when
    // destroyed calls std::terminate.
    worker.join();
    QVERIFY(ended);
    QCOMPARE(job->state(), core::Job::Cancelled);
    // A process that ended but was never waited for stays a zombie and still answers signal 0.
    QVERIFY(::kill(gio, 0) != 0); // ended and reaped
}

QTEST_GUILESS_MAIN(TestNetworkDrive)
#include "test_networkdrive.moc"
