// The kept office: real LibreOffice made ready before the first document and converting .doc
// files it made itself from RTF (two in a row by one instance, the document left as it was,
// nothing left running after quit), stand-ins for the failures (missing, crashing, hanging,
// failing), the newer request that drops a waiting one, a quit that does not wait for the
// office, and no office left behind when the program is killed.
#include "fakeoffice.h"
#include "officefixture.h"
#include "preview/engine/officeconverter.h"
#include "preview/engine/rtfreader.h"
#include "tempfixture.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

QString rtfText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextDocument doc;
    if (preview::ReadRtf(f.readAll(), &doc) != preview::RtfStatus::Ok)
        return {};
    return doc.toPlainText();
}

// Waits for the answer to request `id`; its result.
bool resultOf(QSignalSpy &spy, quint64 id, int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const QList<QVariant> &args : spy)
            if (args.at(0).toULongLong() == id)
                return args.at(1).toBool();
        if (timer.elapsed() > timeoutMs || !spy.wait(timeoutMs - int(timer.elapsed())))
            return false;
    }
}

} // namespace

class TestOfficeConverter : public QObject
{
    Q_OBJECT
    TempTree t;
    QStringList docs;

    preview::OfficeSetup fakeSetup(const QString &office, const QString &client, int timeoutMs = 20000)
    {
        preview::OfficeSetup s;
        s.office = office;
        s.python = client;
        s.profile = t.path(QStringLiteral("fake-profile"));
        s.timeoutMs = timeoutMs;
        return s;
    }

private slots:
    void initTestCase()
    {
        docs = makeDocs(t.dir(QStringLiteral("docs")),
                        {QStringLiteral("Alpha words"), QStringLiteral("Beta words")});
        QVERIFY2(docs.size() == 2, "LibreOffice could not make the .doc fixtures");
    }

    // The office made ready beforehand serves both conversions; the documents stay as they
    // were, with no lock file beside them; quit leaves no office, client or profile behind.
    void realOfficeTwoInARowThenQuit()
    {
        const QByteArray before = fileHash(docs[0]);
        preview::OfficeSetup setup;
        setup.profile = t.path(QStringLiteral("profile"));
        setup.timeoutMs = 240000; // a cold start on a loaded machine; the default is 30 s
        preview::OfficeConverter office(setup);
        QSignalSpy spy(&office, &preview::OfficeConverter::finished);
        const QString out = t.path(QStringLiteral("out.rtf"));

        office.prepare();
        QVERIFY(office.officePid() != 0);
        QVERIFY(office.preparing());
        QTRY_VERIFY_WITH_TIMEOUT(!office.preparing(), 240000);
        // (A fresh profile has the office start itself again once.)
        const qint64 pid = office.officePid();
        QVERIFY(processAlive(pid));
        QCOMPARE(spy.size(), 0);

        QVERIFY(resultOf(spy, office.convert(docs[0], out)));
        QVERIFY2(rtfText(out).contains(QLatin1String("Alpha words")), qPrintable(rtfText(out)));
        QCOMPARE(office.officePid(), pid);

        QVERIFY(resultOf(spy, office.convert(docs[1], out)));
        QVERIFY(rtfText(out).contains(QLatin1String("Beta words")));
        QCOMPARE(office.officePid(), pid);
        // One office on the profile; it and its client are all that name the pipe.
        QCOMPARE(processesMentioning(setup.profile), QList<qint64>{pid});
        const QString pipe = QStringLiteral("quorvane_office_%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(processesMentioning(pipe).size(), 2);
        QCOMPARE(fileHash(docs[0]), before);
        QCOMPARE(QDir(t.path(QStringLiteral("docs")))
                     .entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files),
                 QStringList());

        office.quit();
        QCOMPARE(office.officePid(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
        QTRY_VERIFY(processesMentioning(setup.profile).isEmpty());
        QVERIFY(processesMentioning(pipe).isEmpty());
        QTRY_VERIFY(!QFileInfo::exists(setup.profile));
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("office");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("officeKept");
        QTest::newRow("no office") << QStringLiteral("missing") << QString() << false;
        QTest::newRow("office crashes") << QStringLiteral("crash") << QString() << false;
        QTest::newRow("office hangs") << QStringLiteral("idle") << QString() << false;
        QTest::newRow("client crashes") << QStringLiteral("idle") << QStringLiteral("crash") << false;
        QTest::newRow("client answers fail") << QStringLiteral("idle") << QStringLiteral("fail") << true;
        QTest::newRow("client hangs") << QStringLiteral("idle") << QStringLiteral("hang") << false;
    }
    void failuresAreReported()
    {
        QFETCH(QString, office);
        QFETCH(QString, client);
        QFETCH(bool, officeKept);
        const QString dir = t.dir(QStringLiteral("fakes"));
        const QString officePath = office == QLatin1String("missing") ? dir + QStringLiteral("/none")
                                   : office == QLatin1String("crash")
                                       ? writeScript(dir + QStringLiteral("/crash-office"), "exit 3\n")
                                       : idleOffice(dir);
        QString clientPath; // the real client: it waits for an office that never answers
        if (client == QLatin1String("crash"))
            clientPath = writeScript(dir + QStringLiteral("/crash-client"), "read -r line; exit 1\n");
        else if (client == QLatin1String("fail"))
            clientPath = fakeClient(dir, QStringLiteral("fail-client"), ":", "fail");
        else if (client == QLatin1String("hang"))
            clientPath = hangingClient(dir);
        preview::OfficeConverter converter(fakeSetup(officePath, clientPath, 1500));
        QSignalSpy spy(&converter, &preview::OfficeConverter::finished);
        const quint64 id = converter.convert(docs[0], t.path(QStringLiteral("fail.rtf")));
        QCOMPARE(spy.size(), 0); // never from within convert()
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!resultOf(spy, id, 20000));
        QCOMPARE(spy.size(), 1);
        QVERIFY(timer.elapsed() < 15000);
        // A document the office could not convert leaves the office for the next one; anything
        // else stops it.
        QCOMPARE(converter.officePid() != 0, officeKept);
        converter.quit();
        QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(dir).isEmpty(), 10000);
    }

    // The office is looked up on PATH: none there, or a soffice there that crashes, fails the
    // conversion and leaves nothing running.
    void officeFoundOnPath_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("no soffice on PATH") << false;
        QTest::newRow("crashing soffice on PATH") << true;
    }
    void officeFoundOnPath()
    {
        QFETCH(bool, present);
        const QString bin = t.dir(QStringLiteral("path-") + QString::number(present));
        if (present)
            writeScript(bin + QStringLiteral("/soffice"), "exit 3\n");
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        const auto restore = qScopeGuard([&] { qputenv("PATH", savedPath); });
        preview::OfficeSetup setup;
        setup.profile = t.path(QStringLiteral("path-profile"));
        setup.timeoutMs = 20000;
        preview::OfficeConverter converter(setup);
        QSignalSpy spy(&converter, &preview::OfficeConverter::finished);
        // Made ready: without an office nothing starts or is made.
        converter.prepare();
        if (!present) {
            QVERIFY(!converter.preparing());
            QCOMPARE(converter.officePid(), 0);
            QVERIFY(!QFileInfo::exists(setup.profile));
        }
        QTRY_VERIFY(!converter.preparing());
        QVERIFY(!resultOf(spy, converter.convert(docs[0], t.path(QStringLiteral("path.rtf"))), 20000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(converter.officePid(), 0);
        QTRY_VERIFY(processesMentioning(setup.profile).isEmpty());
        QTRY_VERIFY(!QFileInfo::exists(setup.profile));
    }

    // Quitting returns at once, with the window's loop free while the office is ended beside
    // it: an idle office that does not follow the request to quit is given its seconds, a
    // client busy with a document is not waited for; either way nothing is left, not even
    // what the client had started.
    void quitDoesNotWait_data()
    {
        QTest::addColumn<bool>("converting");
        QTest::newRow("idle, office ignores quit") << false;
        QTest::newRow("during a conversion") << true;
    }
    void quitDoesNotWait()
    {
        QFETCH(bool, converting);
        const QString dir = t.dir(QStringLiteral("quit-") + QString::number(converting));
        // Busy: the client's conversion is a child of its own that runs until it is killed.
        const QString client =
            converting ? fakeClient(dir, QStringLiteral("busy-client"), "tail -f \"$0\" >/dev/null")
                       : fakeClient(dir, QStringLiteral("client"), ":");
        preview::OfficeSetup setup = fakeSetup(idleOffice(dir), client);
        setup.profile = dir + QStringLiteral("/profile");
        auto converter = std::make_unique<preview::OfficeConverter>(setup);
        QSignalSpy spy(converter.get(), &preview::OfficeConverter::finished);
        const quint64 id = converter->convert(docs[0], dir + QStringLiteral("/out.rtf"));
        if (converting)
            QTRY_COMPARE(processesMentioning(dir).size(), 3); // office, client, conversion
        else
            QVERIFY(resultOf(spy, id, 20000));
        const qint64 office = converter->officePid();
        QVERIFY(processAlive(office));

        converter.reset();
        bool turned = false, officeAliveThen = false;
        QTimer::singleShot(0, this, [&] {
            turned = true;
            officeAliveThen = processAlive(office);
        });
        QTRY_VERIFY(turned);
        if (!converting)
            QVERIFY(officeAliveThen); // still given its time to quit
        QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(dir).isEmpty(), 15000);
        QTRY_VERIFY(!processAlive(office));
        QTRY_VERIFY(!QFileInfo::exists(setup.profile));
    }

    // While one conversion runs, a newer request drops the one waiting; both running and newest
    // end well, each in its turn, and the output written last is the newest one's.
    void newerRequestDropsWaiting()
    {
        const QString dir = t.dir(QStringLiteral("fakes"));
        const QString client =
            fakeClient(dir, QStringLiteral("slow-client"),
                       "printf '{\\\\rtf1 %s}' \"$(basename \"$src\")\" > \"$out\"", "ok", "0.5");
        preview::OfficeConverter converter(fakeSetup(idleOffice(dir), client));
        QSignalSpy spy(&converter, &preview::OfficeConverter::finished);
        const QString out = t.path(QStringLiteral("order.rtf"));
        const quint64 first = converter.convert(t.path(QStringLiteral("one.doc")), out);
        QTest::qWait(100);
        const quint64 second = converter.convert(t.path(QStringLiteral("two.doc")), out);
        const quint64 third = converter.convert(t.path(QStringLiteral("three.doc")), out);
        QVERIFY(resultOf(spy, third, 20000));
        QList<QPair<quint64, bool>> order;
        for (const QList<QVariant> &a : spy)
            order << qMakePair(a.at(0).toULongLong(), a.at(1).toBool());
        QCOMPARE(order, (QList<QPair<quint64, bool>>{{second, false}, {first, true}, {third, true}}));
        QCOMPARE(rtfText(out), QStringLiteral("three.doc"));
    }

    // Killed, the program leaves no office and no client running.
    void noOrphanWhenKilled()
    {
        const QString dir = t.dir(QStringLiteral("orphan"));
        QProcess child;
        child.start(QStringLiteral(QV_OFFICE_CHILD),
                    {idleOffice(dir), hangingClient(dir), t.path(QStringLiteral("orphan/profile")), docs[0],
                     t.path(QStringLiteral("orphan/out.rtf"))});
        QVERIFY(child.waitForReadyRead(20000));
        const qint64 office = child.readLine().trimmed().toLongLong();
        QVERIFY(processAlive(office));
        QTRY_COMPARE(processesMentioning(dir).size(), 3); // the program, its office and its client
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QTRY_VERIFY(!processAlive(office));
        QTRY_VERIFY(processesMentioning(dir).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOfficeConverter)
#include "test_officeconverter.moc"
