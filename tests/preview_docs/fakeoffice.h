#pragma once
// Stand-ins for the office and its UNO client, for the failures a real office shows rarely:
// one that cannot start, crashes, hangs, answers that it failed, or writes something that is
// not RTF. Each is a small shell script written into the test's folder.
#include <QFile>
#include <QString>

inline QString writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// An office that runs until it is killed.
inline QString idleOffice(const QString &dir)
{
    return writeScript(dir + QStringLiteral("/idle-office"), "exec tail -f \"$0\" >/dev/null\n");
}

// A UNO client called as "<client> -c <program> <pipe>": for each request it waits `delay`
// seconds, then runs `action` with the target path in $out (the source path in $src) and
// answers with `answer`. A request to connect is answered "ok" at once.
inline QString fakeClient(const QString &dir, const QString &name, const QByteArray &action,
                          const QByteArray &answer = "ok", const QByteArray &delay = "0")
{
    return writeScript(dir + QLatin1Char('/') + name, "while read -r cmd src out; do\n"
                                                      "  [ \"$cmd\" = quit ] && exit 0\n"
                                                      "  [ \"$cmd\" = connect ] && { echo ok; continue; }\n"
                                                      "  src=${src#file://}; out=${out#file://}\n"
                                                      "  sleep " +
                                                          delay + "\n  " + action + "\n  echo " + answer +
                                                          "\n"
                                                          "done\n");
}

// A UNO client that takes the first request and never answers (the waiting process is the
// client itself, so ending the client ends the wait).
inline QString hangingClient(const QString &dir)
{
    return writeScript(dir + QStringLiteral("/hang-client"),
                       "read -r line\nexec tail -f \"$0\" >/dev/null\n");
}
