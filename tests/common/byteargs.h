#pragma once
// Runs a program with arguments given as bytes. QProcess takes texts, so each argument goes
// through the shell as hex and reaches the program unchanged, even when it is not UTF-8.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Sets up `p` to run `program` (followed by `fixedArgs`, plain words) with `args` as bytes.
inline void startWithByteArgs(QProcess &p, const QString &program, const QString &fixedArgs,
                              const QList<QByteArray> &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString script = QStringLiteral("exec \"$0\"") + fixedArgs;
    for (int i = 0; i < args.size(); ++i) {
        env.insert(QStringLiteral("QV_ARG%1").arg(i), QString::fromLatin1(args[i].toHex()));
        script += QStringLiteral(" \"$(printf '%b' \"$(printf '%s' \"$QV_ARG%1\" | sed 's/../\\\\x&/g')\")\"")
                      .arg(i);
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script, program});
}
