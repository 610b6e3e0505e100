// Change file date/time: the packed 2-second date and its years, local wall time by the zone's
// rules of the date (compared with touch -d under Europe/Berlin), and the file's own descriptor:
// modification time only, nothing else is touched, and what cannot be opened for writing fails
// without waiting.
#include "fileutil/engine/filedate.h"
#include "tempfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileutil;

namespace {

struct stat statOf(const QString &path)
{
    // Zero-initialized, so a failed stat returns zeros instead of whatever was on the stack.
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// What touch -d makes of a local time in Europe/Berlin, read back with stat -c %Y.
qint64 touchedEpoch(const QString &file, const QString &when)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TZ is set only for the child, so touch reads the wall time as Berlin time whatever zone the
    // machine uses.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("touch"), {QStringLiteral("-d"), when, file});
    if (!p.waitForFinished() || p.exitCode() != 0)
        return -1;
    // The same QProcess is started again; %Y prints the mtime in seconds since the epoch.
    p.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%Y"), file});
    p.waitForFinished();
    // Empty output reads as 0, which the callers reject with their expected > 0 check.
    return p.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

class TestFileDate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void packing_data();
    void packing();
    void localTimeByTheDatesRules_data();
    void localTimeByTheDatesRules();
    void clockChanges_data();
    void clockChanges();
    void onlyTheModificationTimeChanges();
    void whatCannotBeWrittenFailsAtOnce_data();
    void whatCannotBeWrittenFailsAtOnce();
    void readOnlyFileAmongWritableOnes();
    void modeBitsDecideForRootToo_data();
    void modeBitsDecideForRootToo();
    void yearOutsideTheRangeFailsEveryFile();
};

void TestFileDate::initTestCase()
{
    // Sets the zone of this process; tzset makes libc read TZ again, so local conversions in the
    // code under test use it.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // If Qt sees another zone, initTestCase fails and no test runs, instead of comparing under the
    // wrong rules.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

void TestFileDate::packing_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<quint32>("packed");
    // Bits from high to low: year minus 1980 at 25, month at 21, day at 16, hour at 11, minute at
    // 5 and halved seconds at 0. Year 0, month 1, day 1 give 1 << 21 | 1 << 16 = 0x00210000.
    QTest::newRow("first day") << QDate(1980, 1, 1) << QTime(0, 0, 0) << quint32(0x00210000);
    // Seconds are stored halved and rounded down: 59 becomes 29, which reads back as 58.
    QTest::newRow("odd second goes down")
        << QDate(1980, 1, 1) << QTime(12, 0, 59) << quint32(0x00210000 | 12 << 11 | 0 << 5 | 29);
    // 2099 is 1980 + 119, the last year packed here; the years just outside the range pack to 0.
    QTest::newRow("last day") << QDate(2099, 12, 31) << QTime(23, 59, 59)
                              << quint32(119u << 25 | 12 << 21 | 31 << 16 | 23 << 11 | 59 << 5 | 29);
    QTest::newRow("1979") << QDate(1979, 12, 31) << QTime(23, 59, 58) << quint32(0);
    QTest::newRow("2100") << QDate(2100, 1, 1) << QTime(0, 0, 0) << quint32(0);
}

void TestFileDate::packing()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(quint32, packed);
    QCOMPARE(packFileDate(date, time), packed);
}

void TestFileDate::localTimeByTheDatesRules_data()
{
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QString>("touched");
    QTest::newRow("summer") << QDateTime(QDate(2024, 7, 15), QTime(12, 0, 58)) << "2024-07-15 12:00:58";
    // Packing keeps only even seconds, so :59 must match touch at :58.
    QTest::newRow("summer, odd second")
        << QDateTime(QDate(2024, 7, 15), QTime(12, 0, 59)) << "2024-07-15 12:00:58";
    QTest::newRow("winter") << QDateTime(QDate(2024, 1, 15), QTime(8, 30, 0)) << "2024-01-15 08:30:00";
    QTest::newRow("1980 winter") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)) << "1980-01-01 00:00:00";
}

void TestFileDate::localTimeByTheDatesRules()
{
    QFETCH(QDateTime, wall);
    QFETCH(QString, touched);
    TempTree t;
    const QString ours = t.file("ours"), theirs = t.file("theirs");
    // The wall time goes through packing first, so an odd second is dropped before the epoch is
    // computed.
    const std::optional<qint64> secs = packedToEpoch(packFileDate(wall.date(), wall.time()));
    QVERIFY(secs);
    QCOMPARE(setModificationTime(ours, *secs), 0);
    const qint64 expected = touchedEpoch(theirs, touched);
    QVERIFY(expected > 0);
    QCOMPARE(qint64(statOf(ours).st_mtime), expected);
}

void TestFileDate::clockChanges_data()
{
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QDateTime>("utc");
    // 02:30 does not exist on the spring night: it is moved on by the hour, to 03:30 summer time.
    QTest::newRow("gap") << QDateTime(QDate(2024, 3, 31), QTime(2, 30))
                         << QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    // 02:30 happens twice on the autumn night: the first, still summer time.
    QTest::newRow("overlap") << QDateTime(QDate(2024, 10, 27), QTime(2, 30))
                             << QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC);
    // By 03:00 the clocks have gone back, so winter time (UTC+1) applies: 02:00 UTC.
    QTest::newRow("just after the overlap") << QDateTime(QDate(2024, 10, 27), QTime(3, 0))
                                            << QDateTime(QDate(2024, 10, 27), QTime(2, 0), Qt::UTC);
}

void TestFileDate::clockChanges()
{
    QFETCH(QDateTime, wall);
    QFETCH(QDateTime, utc);
    QCOMPARE(packedToEpoch(packFileDate(wall.date(), wall.time())),
             std::optional<qint64>(utc.toSecsSinceEpoch()));
}

void TestFileDate::onlyTheModificationTimeChanges()
{
    TempTree t;
    // "content" is seven bytes, the size checked at the end.
    const QString f = t.file("f", 0, "content");
    // atime and mtime are both set to 1000000000 first, so an atime left alone can be seen
    // afterwards.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), old, 0), 0);
    QCOMPARE(setModificationTime(f, 1300000000), 0);
    const struct stat st = statOf(f);
    QCOMPARE(qint64(st.st_mtime), qint64(1300000000));
    QCOMPARE(qint64(st.st_atime), qint64(1000000000));
    QCOMPARE(st.st_size, off_t(7)); // opened for writing, never truncated
}

void TestFileDate::whatCannotBeWrittenFailsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    // Opening a FIFO for writing with no reader blocks unless it is done non-blocking; the time
    // limit below catches an open that waits.
    QTest::newRow("pipe without a reader") << "pipe";
    QTest::newRow("device") << "device";
    QTest::newRow("missing") << "missing";
}

void TestFileDate::whatCannotBeWrittenFailsAtOnce()
{
    QFETCH(QString, kind);
    TempTree t;
    QString path = t.path(QStringLiteral("x"));
    if (kind == QLatin1String("folder"))
        t.dir(QStringLiteral("x"));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/null");
    const struct stat before = statOf(path);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(setModificationTime(path, 1300000000) != 0);
    // Five seconds is the bound within which the call must fail.
    QVERIFY(clock.elapsed() < 5000);
    // For a missing path statOf returns zeros, so there is nothing to compare.
    if (kind != QLatin1String("missing"))
        QCOMPARE(statOf(path).st_mtime, before.st_mtime);
}

void TestFileDate::readOnlyFileAmongWritableOnes()
{
    // As root too: a file without any write bit is refused, not changed.
    TempTree t;
    const QString a = t.file("a.txt"), ro = t.file("read only.txt"), c = t.file("c.txt");
    QVERIFY(TempTree::setMTime(ro, 1000000000));
    QVERIFY(TempTree::chmod(ro, 0444));
    // Each entry pairs a path with the name used in notices.
    FileDateJob job({{a, "a.txt"}, {ro, "read only.txt"}, {c, "c.txt"}},
                    packFileDate(QDate(2024, 7, 15), QTime(12, 0, 59)));
    QStringList notices;
    // Each failure raises a notice; acknowledging it lets the job go on to the next file.
    job.setNoticeListener([&](const QString &text) {
        notices << text;
        QVERIFY(job.acknowledge());
    });
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(notices, QStringList{QStringLiteral("Unable to set date/time for file read only.txt")});
    // 12:00:59 in Berlin summer time (UTC+2), with the second halved, gives 10:00:58 UTC.
    const qint64 expected = QDateTime(QDate(2024, 7, 15), QTime(10, 0, 58), Qt::UTC).toSecsSinceEpoch();
    QCOMPARE(qint64(statOf(a).st_mtime), expected);
    QCOMPARE(qint64(statOf(c).st_mtime), expected);
    QCOMPARE(qint64(statOf(ro).st_mtime), qint64(1000000000));
    // Only the two files whose time was set are counted.
    QCOMPARE(job.changed(), 2);
}

void TestFileDate::modeBitsDecideForRootToo_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("euid");
    QTest::addColumn<bool>("may");
    // For root, a regular file may be changed when any write bit is set (owner, group or others),
    // and is refused when none is.
    QTest::newRow("root, read-only") << 0100444u << 0u << false;
    QTest::newRow("root, no bits at all") << 0100000u << 0u << false;
    QTest::newRow("root, owner may write") << 0100644u << 0u << true;
    QTest::newRow("root, only others may write") << 0100402u << 0u << true;
    QTest::newRow("root, only group may write") << 0100420u << 0u << true;
    // For any other user the bits do not decide: true is returned, and opening for writing settles
    // the matter.
    QTest::newRow("user, read-only: the open decides") << 0100444u << 1000u << true;
}

void TestFileDate::modeBitsDecideForRootToo()
{
    QFETCH(uint, mode);
    QFETCH(uint, euid);
    QFETCH(bool, may);
    QCOMPARE(mayChangeByMode(mode_t(mode), uid_t(euid)), may);
}

void TestFileDate::yearOutsideTheRangeFailsEveryFile()
{
    TempTree t;
    const QString a = t.file("a"), b = t.file("b");
    QVERIFY(TempTree::setMTime(a, 1000000000));
    // A year in 1979 packs to 0, so no file can be given this time.
    FileDateJob job({{a, "a"}, {b, "b"}}, packFileDate(QDate(1979, 12, 31), QTime(12, 0)));
    QStringList notices;
    job.setNoticeListener([&](const QString &text) {
        notices << text;
        job.acknowledge();
    });
    QCOMPARE(job.run(), core::Job::FinishedWithFailures);
    QCOMPARE(notices, (QStringList{QStringLiteral("Unable to set date/time for file a"),
                                   QStringLiteral("Unable to set date/time for file b")}));
    // Only a had a known time set beforehand, so only a is checked as unchanged.
    QCOMPARE(qint64(statOf(a).st_mtime), qint64(1000000000));
}

QTEST_APPLESS_MAIN(TestFileDate)
#include "test_filedate.moc"
