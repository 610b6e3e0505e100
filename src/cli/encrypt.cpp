// quorvane-cli encrypt|decrypt: the file encryption engine for scripts. The pass phrase never
// comes from the command line, where other users could read it in the process list.
#include "cli.h"

#include "crypto/engine/blowfish.h"
#include "crypto/engine/filecrypt.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathparts.h"

#include <QSet>

#include <unistd.h>

namespace {

// The first line of the file, else an error message.
QString passphraseFromFile(const QString &path, QByteArray &line)
{
    if (!cli::firstLineOf(path, line))
        return QStringLiteral("quorvane-cli: cannot read the pass phrase file %1").arg(path);
    return {};
}

int run(bool encrypting, const QStringList &args)
{
    const char *name = encrypting ? "encrypt" : "decrypt";
    QString passphraseFile;
    QStringList positional;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a == QLatin1String("--passphrase-file")) {
            if (++i >= args.size())
                return cli::usage(name);
            passphraseFile = args[i];
        } else if (options && a.startsWith(QLatin1String("--passphrase-file="))) {
            passphraseFile = a.mid(int(qstrlen("--passphrase-file=")));
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            cli::err(QStringLiteral("quorvane-cli: unknown option '%1'").arg(a));
            return cli::usage(name);
        } else {
            positional << a;
        }
    }
    if (positional.size() < 2)
        return cli::usage(name);
    const QString destFolder = positional.takeFirst();

    // Checked before anything is written, as the dialog does.
    QSet<QString> names;
    for (const QString &file : positional) {
        if (crypto::SameFolder(core::folderOf(file), destFolder)) {
            cli::err(QStringLiteral("Destination folder cannot be the same as source folder"));
            return cli::Usage;
        }
        // Two sources of one name would write the same output, the second over the first.
        const QString name = core::fileNameOf(file);
        if (names.contains(name)) {
            cli::err(
                QStringLiteral("quorvane-cli: more than one file is named %1").arg(core::displayName(name)));
            return cli::Usage;
        }
        names.insert(name);
    }

    QByteArray line;
    if (!passphraseFile.isEmpty()) {
        const QString error = passphraseFromFile(passphraseFile, line);
        if (!error.isEmpty()) {
            cli::err(error);
            return cli::Usage;
        }
    } else if (::isatty(STDIN_FILENO)) {
        line = cli::askSecret("Pass phrase: ");
    } else {
        cli::readLine(stdin, line);
    }
    const crypto::SecretBytes key(std::move(line));
    if (key.isEmpty()) {
        cli::err(QStringLiteral("You must enter ") +
                 QString::fromLatin1(encrypting ? "an encryption key" : "a decryption key"));
        return cli::Usage;
    }

    QList<crypto::CryptJob::Item> items;
    for (const QString &file : positional)
        items.append(
            {file, (destFolder.endsWith(QLatin1Char('/')) ? destFolder : destFolder + QLatin1Char('/')) +
                       core::fileNameOf(file)});
    crypto::Blowfish cipher;
    // The same job as the dialog's, run here on the calling thread; nobody is asked anything
    // (an existing output is replaced, as cp does) and each file's trouble is said in turn.
    crypto::CryptJob job(encrypting, cipher, QByteArray(key.view().data(), key.view().size()), items);
    job.setResultHook([](const crypto::CryptJob::Item &item, const crypto::CryptResult &r) {
        if (r.status == crypto::CryptStatus::IoError)
            // A read or write error part way through a file ends the run, without a count.
            cli::err(QStringLiteral("quorvane-cli: %1: %2").arg(core::displayName(item.first), r.message));
        else if (r.status != crypto::CryptStatus::Done)
            cli::err(core::displayName(r.message));
    });
    const core::Job::State state = job.run();
    if (state == core::Job::Failed)
        return cli::Failed;
    cli::out(QString::number(job.filesDone()) + QStringLiteral(" files ") +
             QString::fromLatin1(encrypting ? "en" : "de") + QStringLiteral("crypted"));
    return state == core::Job::Finished ? cli::Ok : cli::Failed;
}

const cli::Registrar encryptCommand({"encrypt", "encrypt [--passphrase-file FILE] DESTDIR FILE...",
                                     [](const QStringList &args) { return run(true, args); }});
const cli::Registrar decryptCommand({"decrypt", "decrypt [--passphrase-file FILE] DESTDIR FILE...",
                                     [](const QStringList &args) { return run(false, args); }});

} // namespace
