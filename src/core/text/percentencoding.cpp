#include "core/text/percentencoding.h"

#include <cstring>

namespace core {

QByteArray percentEncode(const QByteArray &bytes, const char *keep)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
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

} // namespace core
