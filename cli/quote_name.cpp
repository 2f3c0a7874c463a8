#include "cli/quote_name.h"

#include <cstdint>
#include <cstdio>

namespace vorlix {

namespace {

// Length of the valid UTF-8 sequence at `s` (at most `left` bytes), or 0 when the
// bytes there are not one: overlong forms, surrogates and values past U+10FFFF are
// refused as the UTF-8 definition requires.
size_t Utf8Length(const unsigned char* s, size_t left) {
    const unsigned char c = s[0];
    size_t length;
    uint32_t value;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (s[i] & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// On Windows a backslash separates folders and can't be part of a name, whose
// characters also exclude the controls: it prints as it is there.
#ifdef _WIN32
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

std::string QuoteName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const size_t size = name.size();
    char escape[8];
    for (size_t i = 0; i < size;) {
        const unsigned char c = s[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' && kEscapeBackslash) out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {  // ASCII controls and DEL
            const char* named = nullptr;
            switch (c) {
                case '\a': named = "\\a"; break;
                case '\b': named = "\\b"; break;
                case '\t': named = "\\t"; break;
                case '\n': named = "\\n"; break;
                case '\v': named = "\\v"; break;
                case '\f': named = "\\f"; break;
                case '\r': named = "\\r"; break;
            }
            if (named) {
                out += named;
            } else {
                std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
                out += escape;
            }
            ++i;
            continue;
        }
        const size_t length = Utf8Length(s + i, size - i);
        // C1 controls (U+0080..U+009F, bytes C2 80..C2 9F) act on many terminals.
        const bool c1 = length == 2 && c == 0xC2 && s[i + 1] < 0xA0;
        if (length == 0 || c1) {
            const size_t bytes = c1 ? 2 : 1;
            for (size_t k = 0; k < bytes; ++k) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(s[i + k]));
                out += escape;
            }
            i += bytes;
            continue;
        }
        out.append(name, i, length);
        i += length;
    }
    return out;
}

}  // namespace vorlix
