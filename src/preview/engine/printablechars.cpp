#include "preview/engine/printablechars.h"
#include "core/fs/regularfile.h"

#include <QFile>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace preview {

namespace {

// The kept set is written as a range text (" -~", then LF and CR); a hyphen between two
// characters stands for every byte from the first to the second.
constexpr std::array<bool, 256> makeTable(const char *set)
{
    std::array<bool, 256> table{};
    for (int i = 0; set[i]; ++i) {
        if (set[i + 1] == '-' && set[i + 2]) {
            for (int c = static_cast<unsigned char>(set[i]); c <= static_cast<unsigned char>(set[i + 2]); ++c)
                table[size_t(c)] = true;
            i += 2;
        } else {
            table[static_cast<unsigned char>(set[i])] = true;
        }
    }
    return table;
}

constexpr std::array<bool, 256> Printable = makeTable(" -~\n\r");

} // namespace

QByteArray PrintableChars(QByteArray data)
{
    char *p = data.data();
    const qsizetype n = data.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (Printable[static_cast<unsigned char>(p[i])])
            p[kept++] = p[i];
    std::fill(p + kept, p + n, ' ');
    return data;
}

bool ReadPrintableFile(const QString &path, qint64 maxBytes, QByteArray &out)
{
    QFile file;
    if (!core::openRegularFile(path, file))
        return false;
    const qint64 want = std::min(file.size(), std::max<qint64>(maxBytes, 0));
    QByteArray data = file.read(want);
    if (file.error() != QFileDevice::NoError)
        return false;
    out = PrintableChars(std::move(data));
    return true;
}

QString PrintableText(const QByteArray &printable)
{
    QString text = QString::fromLatin1(printable);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace preview
