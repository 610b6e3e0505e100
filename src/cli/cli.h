#pragma once
// Subcommands of quorvane-cli. Each subcommand file defines one static CliCommand,
// which registers itself; main() dispatches on the first argument.
#include <QByteArray>
#include <QStringList>
#include <cstdio>
#include <functional>

namespace cli {

// Exit codes shared by every subcommand.
enum Exit { Ok = 0, Failed = 1, Usage = 2 };

struct Command
{
    const char *name;
    const char *synopsis;                            // one usage line, without the program name
    std::function<int(const QStringList &args)> run; // args exclude the subcommand name
};

void registerCommand(const Command &command);

// Helpers for subcommands: texts go to stdout/stderr as UTF-8. Arguments arrive decoded
// with core::decodePath; print paths with outBytes(core::encodePath(p)) to keep their bytes.
void out(const QString &line);
void err(const QString &line);
void outBytes(const QByteArray &bytes);
int usage(const char *name); // prints the subcommand's usage line to stderr, returns Usage

// Secrets never come from the command line, where other users could read them in the process
// list: they come from the first line of a file or are asked on the terminal.
// One line (without its line end) from `stream`; false when nothing could be read.
bool readLine(FILE *stream, QByteArray &line);
// The first line of `path` (without its line end); false when it cannot be read.
bool firstLineOf(const QString &path, QByteArray &line);
// Asks on standard error and reads one line from standard input, with echo off on a terminal.
QByteArray askSecret(const char *prompt);

struct Registrar
{
    explicit Registrar(const Command &command) { registerCommand(command); }
};

} // namespace cli
