#pragma once
// Word-processor documents (.doc, .wpd) converted to RTF by one kept headless LibreOffice. The
// first conversion starts the office with a private profile (so it never takes over or quits
// the user's own office) and a small UNO client beside it; later conversions are handed to the
// same instance through that client. The office and the client die with the program, even when
// it is killed (parent-death signal), and are told to quit by quit() or the destructor; they are
// ended on a thread of their own, so that neither call waits for them.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QProcess;
class QTimer;

namespace preview {

struct OfficeSetup
{
    // The office program (soffice.bin) and the Python with the UNO bridge; empty: looked up on
    // PATH when the office is started (soffice's own soffice.bin, else soffice itself).
    QString office;
    QString python;
    // The folder of the private profiles: each office started gets a folder of its own in it,
    // removed when that office has ended; the folder itself goes with the last of them.
    QString profile;
    // A conversion that takes longer is stopped, with the office, and fails.
    int timeoutMs = 30000;
};

class OfficeConverter : public QObject
{
    Q_OBJECT
public:
    explicit OfficeConverter(OfficeSetup setup, QObject *parent = nullptr);
    ~OfficeConverter() override; // quit()

    // Asks for `source` as RTF in `target`, read-only: the document itself is never changed.
    // One conversion runs at a time; a request still waiting when a newer one comes is dropped
    // (finished with false). finished() always comes later, never from within convert().
    quint64 convert(const QString &source, const QString &target);

    // Starts the office and has its client connect and load the writer, so that the first
    // document is converted sooner; convert() waits for it. Does nothing when an office runs or
    // none is installed.
    void prepare();
    // True from prepare() until the office is ready (or has failed to start).
    bool preparing() const;

    // Tells the office to quit and returns: on a thread of its own the office is given a few
    // seconds to go (none when a conversion runs) and is then killed with whatever it started,
    // and its profile is removed. The running and the waiting requests fail. A later convert()
    // starts a new office.
    void quit();

    // The process id of the running office; 0 when none runs.
    qint64 officePid() const;
    // The profile folder of the running office (in setup().profile); empty when none runs.
    QString officeProfile() const { return m_office ? m_profileDir : QString(); }
    const OfficeSetup &setup() const { return m_setup; }

    // The Python of the UNO client (read by the client as its program text).
    static QString clientScript();

Q_SIGNALS:
    void finished(quint64 id, bool ok);

private:
    struct Request
    {
        quint64 id;
        QByteArray sourceUrl, targetUrl;
    };

    bool start();
    void stop(bool politely);
    void next();
    void onClientOutput();
    void onEnded();
    void fail(quint64 id);
    void endCurrent(bool ok);

    OfficeSetup m_setup;
    QProcess *m_office = nullptr;
    QProcess *m_client = nullptr;
    QTimer *m_timer = nullptr;
    std::deque<Request> m_waiting; // at most one
    quint64 m_current = 0;         // the request handed to the client; 0 when none
    bool m_preparing = false;      // the client is connecting on prepare()'s behalf
    quint64 m_lastId = 0;
    QString m_profileDir; // the profile of the office running now
    int m_restarts = 0;
    QByteArray m_clientBuffer;
};

// A file: URL of the exact bytes of `path` (every byte that is not unreserved is %XX).
QByteArray fileUrl(const QString &path);

} // namespace preview
