// quorvane-cli convert: the picture conversion of Convert Graphics for scripts. An existing file
// of a target's name is replaced, as cp does (the dialog asks first), unless it is one of the
// files given: that one is kept and the file whose result would replace it fails.
#include "cli.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "graphics/engine/convertjob.h"

#include <QThread>

namespace {

// Parses the arguments, turns format, colours and quality into write parameters, and runs a
// ConvertJob. Option values come from the next argument only, without an "=" form. For example,
// "--format PNG out a.bmp" gives the format PNG, the folder "out" and the file a.bmp.
int runConvert(const QStringList &args)
{
    const char *name = "convert";
    QString formatName, colorsText, qualityText;
    QStringList positional;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString *value = nullptr;
        // After "--", even words starting with "--" are positional. Any other unknown "--" word is
        // a usage error, while single-dash words are kept as positionals.
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && a == QLatin1String("--format"))
            value = &formatName;
        else if (options && a == QLatin1String("--colors"))
            value = &colorsText;
        else if (options && a == QLatin1String("--quality"))
            value = &qualityText;
        else if (options && a.startsWith(QLatin1String("--")))
            return cli::usage(name);
        if (value) {
            if (++i >= args.size())
                return cli::usage(name);
            *value = args[i];
            continue;
        }
        positional << a;
    }
    graphics::TargetFormat format;
    // A destination folder, at least one file and a known --format name are all required.
    if (positional.size() < 2 || !graphics::targetFormatFromName(formatName, &format))
        return cli::usage(name);
    const graphics::FormatRule rule = graphics::formatRule(format);
    // Without --colors, the format's default colour choice is used.
    graphics::ColorChoice colors = rule.checked;
    if (!colorsText.isEmpty()) {
        bool ok = false;
        const qint64 n = colorsText.toLongLong(&ok);
        // The count must be a whole number, must map to a colour choice, and must be one the
        // format allows; otherwise the exit is 2.
        if (!ok || !graphics::colorChoiceFromCount(n, &colors) || !rule.enabled.contains(colors)) {
            cli::err(QStringLiteral("quorvane-cli convert: %1 colours cannot be written as %2")
                         .arg(colorsText, formatName));
            return cli::Usage;
        }
    }
    int quality = 100;
    if (!qualityText.isEmpty()) {
        bool ok = false;
        quality = qualityText.toInt(&ok);
        // --quality with a format other than JPEG is refused even when the value lies in range.
        if (!ok || quality < 0 || quality > 100 || format != graphics::TargetFormat::Jpeg) {
            cli::err(QStringLiteral("quorvane-cli convert: --quality takes 0 to 100, for JPEG only"));
            return cli::Usage;
        }
    }
    const QString dest = positional.takeFirst();
    // A destination that is missing or is not a folder ends with exit 1, not a usage error.
    if (!core::pathInfo(dest).isDir) {
        cli::err(QStringLiteral("quorvane-cli convert: %1 is not a folder").arg(dest));
        return cli::Failed;
    }
    graphics::ConvertJob job(positional, dest, graphics::writeParameters(format, colors, quality));
    job.setReplaceExisting(true);
    // At least one worker is used, whatever idealThreadCount reports.
    job.setParallel(std::max(1, QThread::idealThreadCount()));
    job.setFailureHook([](const graphics::ConvertQuestion &q) {
        cli::err(QStringLiteral("Unable to convert file ") + q.source + QStringLiteral(": ") + q.reason);
    });
    job.run();
    // The exit is 0 only when the job reports success.
    return job.succeeded() ? cli::Ok : cli::Failed;
}

const cli::Registrar registrar(
    {"convert", "convert --format BMP|GIF|JPEG|PCX|PNG|TIFF [--colors N] [--quality Q] DESTDIR FILE...",
     runConvert});

} // namespace
