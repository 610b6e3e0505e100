// quorvane-cli: the engines of Quorvane for scripts and checks.
#include "cli.h"

#include "core/fs/pathcodec.h"
#include "core/time/localzone.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <map>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace cli {

// A function-local static is built on first use, so Registrar objects in other files can register
// during static initialisation, whatever order their files are initialised in. The map's name
// order is the order printHelp lists commands.
static std::map<std::string, Command> &commands()
{
    static std::map<std::string, Command> table;
    return table;
}

void registerCommand(const Command &command)
{
    // A second command with the same name replaces the first.
    commands()[command.name] = command;
}

void outBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void out(const QString &line)
{
    outBytes(line.toUtf8() + '\n');
}

void err(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// Reads up to a newline or end of file and drops one trailing "\r", so CRLF lines come back clean.
// It returns false only when not a single character was read, so an empty line "\n" returns true
// with an empty line.
bool readLine(FILE *stream, QByteArray &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return any;
}

// Returns true whenever the file opens, even when it is empty; line is then empty.
bool firstLineOf(const QString &path, QByteArray &line)
{
    FILE *f = std::fopen(core::encodePath(path).constData(), "rb");
    if (!f)
        return false;
    readLine(f, line);
    std::fclose(f);
    return true;
}

QByteArray askSecret(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old;
    // tcgetattr fails when standard input is not a terminal, for example a pipe; the line is then
    // read with the terminal settings untouched.
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        // Echo is turned off but ECHONL kept on, so pressing Enter still moves the terminal to a
        // new line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    readLine(stdin, line);
    if (tty)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    return line;
}

// Prints the synopsis only for a registered name, but always returns the Usage code, so callers
// can return its result directly.
int usage(const char *name)
{
    auto it = commands().find(name);
    if (it != commands().end())
        err(QStringLiteral("usage: quorvane-cli %1").arg(QString::fromUtf8(it->second.synopsis)));
    return Usage;
}

static void printHelp(FILE *to)
{
    std::fputs("usage: quorvane-cli COMMAND [ARGS...]\n\nCommands:\n", to);
    for (const auto &[name, command] : commands())
        std::fprintf(to, "  %s\n", command.synopsis);
    std::fputs("\nquorvane-cli --help shows this text. See quorvane-cli(1).\n", to);
}

} // namespace cli

int main(int argc, char **argv)
{
    core::pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    // Arguments are decoded losslessly, so that file names which are not valid UTF-8
    // reach the engines with their bytes (core::encodePath gives them back).
    QStringList args;
    // Each argument is decoded from its raw bytes rather than as UTF-8 text.
    for (int i = 1; i < argc; ++i)
        args << core::decodePath(QByteArray(argv[i]));
    if (args.isEmpty()) {
        cli::printHelp(stderr);
        return cli::Usage;
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        cli::printHelp(stdout);
        return cli::Ok;
    }
    const std::string name = args.first().toStdString();
    auto it = cli::commands().find(name);
    if (it == cli::commands().end()) {
        cli::err(QStringLiteral("quorvane-cli: unknown command '%1'").arg(args.first()));
        cli::printHelp(stderr);
        return cli::Usage;
    }
    args.removeFirst();
    // Only "--help" as the sole argument after the command is handled here; "--help" mixed with
    // other arguments is passed on to the command.
    if (args.size() == 1 && (args.first() == QLatin1String("--help"))) {
        std::printf("usage: quorvane-cli %s\n", it->second.synopsis);
        return cli::Ok;
    }
    return it->second.run(args);
}
