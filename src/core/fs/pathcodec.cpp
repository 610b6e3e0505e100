/*
 * Converts between file name bytes and QString without loss. decodePath keeps each valid UTF-8
 * sequence and turns each other byte into a lone surrogate. encodePath writes the text back as
 * UTF-8, except those lone surrogates, which become their byte again. displayName swaps the same
 * surrogates for U+FFFD.
 */
#include "core/fs/pathcodec.h"

namespace core {

// Length of the valid UTF-8 sequence at s (1..4), or 0 when it is not valid.
static int validSequence(const unsigned char *s, qsizetype left)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    int n;
    char32_t cp;
    // The lead byte's high bits give the sequence length, and its remaining bits start the code
    // point; a stray continuation byte or a byte of 0xF8 and above is invalid.
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid, so only its lead byte is escaped.
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

QString decodePath(const char *bytes, qsizetype length)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    // Fast path: plain ASCII or valid UTF-8.
    bool ascii = true;
    // Any byte at or above 0x80 leaves the ASCII path; pure ASCII decodes the same as Latin-1 and
    // as UTF-8.
    for (qsizetype i = 0; i < length; ++i)
        if (s[i] >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes, length);
    QString out;
    out.reserve(length);
    qsizetype i = 0;
    while (i < length) {
        const int n = validSequence(s + i, length - i);
        if (n == 0) {
            // Bytes below 0x80 never get here, so escapes always fall in U+DC80..U+DCFF. Example:
            // a lone 0xE9 becomes U+DCE9. Only the bad sequence's first byte is escaped, and
            // scanning resumes at the next byte.
            out.append(QChar(char16_t(0xDC00 + s[i])));
            ++i;
        } else {
            out.append(QString::fromUtf8(bytes + i, n));
            i += n;
        }
    }
    return out;
}

QByteArray encodePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size() * 3 / 2 + 1);
    const qsizetype n = path.size();
    const QChar *d = path.constData();
    qsizetype runStart = 0;
    // Converts the run of text since the last escape in one toUtf8 call, so surrogate pairs inside
    // it encode together.
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(QStringView(d + runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i].unicode();
        const bool lowSurrogate = u >= 0xDC00 && u <= 0xDFFF;
        const bool paired = lowSurrogate && i > 0 && d[i - 1].isHighSurrogate();
        // Only unpaired low surrogates in DC80..DCFF are escapes; a low surrogate right after a
        // high one is half of a real pair and stays in the run.
        if (lowSurrogate && !paired && u >= 0xDC80 && u <= 0xDCFF) {
            flush(i);
            // Example: U+DCE9 writes back the single byte 0xE9.
            out.append(char(u - 0xDC00));
            runStart = i + 1;
        }
    }
    flush(n);
    return out;
}

QString displayName(const QString &name)
{
    QString r = name;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t u = r[i].unicode();
        // Uses the same pair test as encodePath, so exactly the characters it would turn into
        // bytes are shown as U+FFFD.
        if (u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && r[i - 1].isHighSurrogate()))
            r[i] = QChar::ReplacementCharacter;
    }
    return r;
}

} // namespace core
