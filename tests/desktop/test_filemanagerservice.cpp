// The file manager D-Bus interface on a private bus, called by dbus-send as another program
// would call it.
#include "app/ui/filemanagerservice.h"
#include "core/fs/pathcodec.h"
#include "core/text/percentencoding.h"
#include "tempfixture.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Every test reaches the service through its own dbus-daemon, started in initTestCase, on the
// named connection qv-test. No call goes to the user's session bus.
class TestFileManagerService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void calls_data();
    void calls();
    void queuesForTheName();

private:
    QByteArray uri(const QByteArray &rel) const
    {
        return "file://" + core::percentEncode(QFile::encodeName(m_tree.root()) + '/' + rel, "/");
    }
    // Runs dbus-send against the bus; the event loop keeps turning so this process can answer.
    bool send(const QString &dest, const QString &method, const QStringList &uris, QString *error);

    QProcess m_daemon;
    QString m_address;
    TempTree m_tree;
};

void TestFileManagerService::initTestCase()
{
    // With --nofork the daemon stays a child process that cleanupTestCase can kill. With
    // --print-address=1 it writes its bus address to stdout, which is read below.
    m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(m_daemon.waitForStarted());
    // The address line arrives some time after the start, so this polls until it can be read.
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    QVERIFY(QDBusConnection::connectToBus(m_address, u"qv-test"_s).isConnected());

    m_tree.file(u"\u00e9t\u00e9 1.txt"_s);
    m_tree.dir(u"sub"_s);
    // The file is made with ::open on raw bytes because 0xE9 alone is not valid UTF-8 and would
    // not survive a trip through a QString file name.
    const QByteArray latin1 = QFile::encodeName(m_tree.root()) + "/caf\xE9";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void TestFileManagerService::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(u"qv-test"_s);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool TestFileManagerService::send(const QString &dest, const QString &method, const QStringList &uris,
                                  QString *error)
{
    QProcess p;
    // The spy is attached before start so the finished signal can't be missed. Its wait keeps the
    // event loop turning.
    QSignalSpy done(&p, &QProcess::finished);
    // The last "string:" sends the empty startup-id argument that the FileManager1 methods take
    // after the URI array.
    p.start(u"dbus-send"_s, {u"--bus="_s + m_address, u"--print-reply"_s, u"--dest="_s + dest,
                             FileManagerService::kObjectPath, u"org.freedesktop.FileManager1."_s + method,
                             u"array:string:"_s + uris.join(u','), u"string:"_s});
    // After 20 seconds the call counts as failed and error is left untouched.
    if (!done.wait(20000))
        return false;
    *error = QString::fromUtf8(p.readAllStandardError());
    // With --print-reply, dbus-send waits for the reply. An error reply ends it with a nonzero
    // exit code and the error name on stderr, which the calls test checks.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestFileManagerService::calls_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArrayList>("uris");
    QTest::addColumn<QByteArrayList>("expected"); // names below the root; empty: an error reply

    // The UTF-8 bytes of the name created in initTestCase.
    const QByteArray utf8 = "\xC3\xA9t\xC3\xA9 1.txt";
    QTest::newRow("items, utf-8 and latin-1 names")
        << u"ShowItems"_s << QByteArrayList{uri(utf8), uri("caf\xE9")} << QByteArrayList{utf8, "caf\xE9"};
    // Only the last entry is usable. The others are a non-file scheme, a bare relative name, a
    // path that does not exist, a path holding "..", and a remote host. Each is dropped without
    // failing the call.
    QTest::newRow("folders, the bad ones skipped") << u"ShowFolders"_s
                                                   << QByteArrayList{"http://example.org/",
                                                                     "sub",
                                                                     uri("missing"),
                                                                     uri("sub/../sub"),
                                                                     "file://elsewhere" + uri("sub").mid(7),
                                                                     uri("sub")}
                                                   << QByteArrayList{"sub"};
    QTest::newRow("properties, localhost")
        << u"ShowItemProperties"_s << QByteArrayList{"file://localhost" + uri("sub").mid(7)}
        << QByteArrayList{"sub"};
    QTest::newRow("none usable") << u"ShowItems"_s
                                 << QByteArrayList{"http://example.org/a", uri("missing"), "relative"}
                                 << QByteArrayList{};
    // A lone empty string gets the same InvalidArgs error as a list with no usable entry.
    QTest::newRow("empty") << u"ShowFolders"_s << QByteArrayList{""} << QByteArrayList{};
}

void TestFileManagerService::calls()
{
    QFETCH(QString, method);
    QFETCH(QByteArrayList, uris);
    QFETCH(QByteArrayList, expected);

    FileManagerService service;
    QDBusConnection bus(u"qv-test"_s);
    QVERIFY(service.registerOn(bus, u"org.quorvane.Test"_s));
    // The guard unregisters the path and name even when a check returns early, so the next row can
    // register them again.
    const auto unregister = qScopeGuard([&] {
        bus.unregisterObject(FileManagerService::kObjectPath);
        bus.interface()->unregisterService(u"org.quorvane.Test"_s);
    });
    QSignalSpy folders(&service, &FileManagerService::foldersRequested);
    QSignalSpy items(&service, &FileManagerService::itemsRequested);
    QSignalSpy properties(&service, &FileManagerService::propertiesRequested);

    QStringList args;
    for (const QByteArray &u : uris)
        args << QString::fromUtf8(u);
    QString error;
    const bool ok = send(u"org.quorvane.Test"_s, method, args, &error);
    if (expected.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(u"org.freedesktop.DBus.Error.InvalidArgs"_s), qPrintable(error));
        QCOMPARE(folders.size() + items.size() + properties.size(), 0);
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QSignalSpy &spy = method == u"ShowFolders"_s ? folders : method == u"ShowItems"_s ? items : properties;
    QCOMPARE(folders.size() + items.size() + properties.size(), 1);
    QCOMPARE(spy.size(), 1);
    QStringList want;
    for (const QByteArray &name : expected)
        want << core::decodePath(QFile::encodeName(m_tree.root()) + '/' + name);
    QCOMPARE(spy.first().at(0).toStringList(), want);
}

void TestFileManagerService::queuesForTheName()
{
    // Another file manager owns the name: it keeps it, and this one takes over when it goes.
    const QString name = u"org.freedesktop.FileManager1"_s;
    // A second connection to the same daemon plays the other file manager that owns the name
    // first.
    QDBusConnection other = QDBusConnection::connectToBus(m_address, u"qv-other"_s);
    QVERIFY(other.interface()->registerService(name).isValid());
    QDBusConnection bus(u"qv-test"_s);
    FileManagerService service;
    QVERIFY(service.registerOn(bus));
    const auto owner = [&] { return bus.interface()->serviceOwner(name).value(); };
    QCOMPARE(owner(), other.baseService());
    other.interface()->unregisterService(name);
    // The daemon hands the queued name over asynchronously, so this polls.
    QTRY_COMPARE(owner(), bus.baseService());
    bus.unregisterObject(FileManagerService::kObjectPath);
    bus.interface()->unregisterService(name);
    QDBusConnection::disconnectFromBus(u"qv-other"_s);
}

QTEST_GUILESS_MAIN(TestFileManagerService)
#include "test_filemanagerservice.moc"
