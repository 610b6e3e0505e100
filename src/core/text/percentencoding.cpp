/*
 * Percent-encoding of byte strings and two decoders: a lenient one on
 * QByteArray::fromPercentEncoding and a strict one that refuses a "%" not followed by two hex
 * digits.
 */
#include "core/text/percentencoding.h"

#include <cstring>

namespace core {

QByteArray percentEncode(const QByteArray &bytes, const char *keep)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (const char ch : bytes) {
        // Unsigned, so a byte such as 0xE9 splits into the nibbles E and 9 and becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // c is tested first because strchr also finds the terminating NUL; without the test, a NUL
        // byte would never be encoded.
        if (unreserved || (c && std::strchr(keep, c))) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QByteArray percentDecode(const QByteArray &encoded)
{
    return QByteArray::fromPercentEncoding(encoded);
}

bool percentDecodeStrict(const QByteArray &encoded, QByteArray *out)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    out->clear();
    out->reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out->append(encoded[i]);
            continue;
        }
        // Both hex digits must lie inside the input, so "ab%4" fails here. On failure, *out keeps
        // the bytes decoded so far.
        if (i + 2 >= encoded.size())
            return false;
        const int a = hex(encoded[i + 1]), b = hex(encoded[i + 2]);
        if (a < 0 || b < 0)
            return false;
        out->append(char(a * 16 + b));
        i += 2;
    }
    return true;
}

} // namespace core
