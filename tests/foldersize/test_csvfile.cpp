// The CSV file of the folder size report is written safely: complete or not at all, never
// over the old file in place.
#include "filesizelimit.h"
#include "foldersize/engine/foldersizereport.h"
#include "tempfixture.h"

#include <optional>

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestCsvFile : public QObject
{
    Q_OBJECT

private slots:
    void writes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("written");
        QTest::newRow("replaces the old file") << "plain" << true;
        QTest::newRow("folder not writable") << "readonly" << false;
        QTest::newRow("disk full") << "fsize" << false;
    }

    void writes()
    {
        QFETCH(QString, how);
        QFETCH(bool, written);
        if (how == QLatin1String("readonly") && ::geteuid() == 0)
            QSKIP("permissions do not bind root");
        TempTree t;
        const QString target = t.file(QStringLiteral("d/report.csv"), 0, "old report");
        const QByteArray data(200000, 'c');
        const QString folder = t.path(QStringLiteral("d"));
        if (how == QLatin1String("readonly"))
            QVERIFY(TempTree::chmod(folder, 0555));
        std::optional<FileSizeLimit> limit;
        if (how == QLatin1String("fsize")) {
            limit.emplace(65536);
            QVERIFY(limit->isSet());
        }
        const mode_t mask = ::umask(027);
        const QString error = foldersize::writeCsvFile(target, data);
        ::umask(mask);
        limit.reset();
        TempTree::chmod(folder, 0755);

        if (written) {
            QCOMPARE(error, QString());
            QCOMPARE(readAll(target), data);
            QCOMPARE(int(QFileInfo(target).permissions() & (QFile::ReadOther | QFile::WriteGroup)), 0);
        } else {
            QVERIFY(!error.isEmpty());
            QCOMPARE(readAll(target), QByteArray("old report"));
        }
        QCOMPARE(entries(folder), QStringList{QStringLiteral("report.csv")});
    }

    // A device or pipe (--csv /dev/stdout) is written to, never replaced by a file.
    void deviceIsWrittenAsItIs()
    {
        QCOMPARE(foldersize::writeCsvFile(QStringLiteral("/dev/null"), "a,b\r\n"), QString());
        struct stat st;
        QVERIFY(::stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    }
};

QTEST_APPLESS_MAIN(TestCsvFile)
#include "test_csvfile.moc"
