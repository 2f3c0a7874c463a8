/*
 * Turns a block of bytes into the text of a C header, and makes the names that header needs. A
 * caller derives an identifier from a path or checks one of its own, then passes it in CArrayInfo;
 * the writer builds the macros and include guard from its capitals. The text goes to the sink in
 * pieces, without checking for failure, as the sink remembers the first one for the caller to ask
 * about.
 */
#include "codec/c_array.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace vorlix {

namespace {

// C99 and C++ keywords (and C's alternative spellings that C++ takes as operators).
const char* const kKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
    "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
    "restrict", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be, hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool IsCIdentifier(const std::string& text) {
    // A leading '_' is refused here too, since IsAsciiAlnum doesn't accept it.
    if (text.empty() || !IsAsciiAlnum(text[0]) || (text[0] >= '0' && text[0] <= '9')) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiAlnum(c) || c == '_'; })) return false;
    if (text.find("__") != std::string::npos) return false;
    return std::none_of(std::begin(kKeywords), std::end(kKeywords), [&](const char* k) { return text == k; });
}

// For example, "art/my-logo (2).png" loses its folder and extension to become "my-logo (2)", and
// then "my_logo_2": the space and the bracket share one '_', and the last '_' is trimmed.
std::string CIdentifierFrom(const std::string& path) {
    std::string base = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    const size_t dot = base.find_last_of('.');
    // Only the last extension goes, so "a.tar.gz" gives "a_tar". A dot in front is no extension:
    // ".png" gives "png".
    if (dot != std::string::npos && dot != 0) base.erase(dot);
    std::string name;
    for (const char c : base) {
        if (IsAsciiAlnum(c))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) return "zrv_picture";
    // "3d" becomes "zrv_3d" and "int" becomes "zrv_int". Runs were already merged, so the prefix
    // can't bring in a "__".
    return IsCIdentifier(name) ? name : "zrv_" + name;
}

std::string EscapeForComment(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Without the unsigned type, a byte such as 0xC3 could be negative and print as more than
        // two hex digits.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u <= 0x7E && c != '*' && c != '\\' && c != '?' && c != '"') {
            out += c;
        } else {
            // Holds the backslash, 'x', two digits and the closing NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
    }
    return out;
}

void WriteCArray(ByteSink& out, const CArrayInfo& info, const uint8_t* bytes, size_t size) {
    const std::string macro = Upper(info.name);
    const std::string guard = macro + "_H";
    // Only the two file names are escaped. info.name and info.what go in as given, so name must
    // pass IsCIdentifier and what must not contain the end of a comment.
    std::string text = "/* " + EscapeForComment(info.fileName) + ": \"" + EscapeForComment(info.sourceName) + "\" as " +
                       info.what + ", " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                       " pixels, made by zrv. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n";
    text += "#define " + macro + "_WIDTH " + std::to_string(info.width) + "\n";
    text += "#define " + macro + "_HEIGHT " + std::to_string(info.height) + "\n";
    text += "#define " + macro + "_SIZE " + std::to_string(size) + "\n\n";
    text += "static const uint8_t " + info.name + "[" + macro + "_SIZE] = {\n";
    out.Write(text.data(), text.size());

    // 12 bytes a line: "    " and 12 times "0xHH, " less the last space, and '\n'.
    constexpr size_t kPerLine = 12;
    // A full line takes 4 + 12 * 6 - 1 + 1 = 76 of these 77 bytes.
    char line[4 + kPerLine * 6 + 1];
    for (size_t at = 0; at < size; at += kPerLine) {
        // The last line takes what is left: 20 bytes give lines of 12 and 8.
        const size_t n = std::min(kPerLine, size - at);
        char* to = line;
        for (int k = 0; k < 4; ++k) *to++ = ' ';
        for (size_t k = 0; k < n; ++k) {
            static const char kHex[] = "0123456789ABCDEF";
            const uint8_t b = bytes[at + k];
            *to++ = '0';
            *to++ = 'x';
            *to++ = kHex[b >> 4];
            *to++ = kHex[b & 15];
            *to++ = ',';
            // The comma stays after the last byte as well, since C allows one at the end of an
            // initialiser list.
            if (k + 1 != n) *to++ = ' ';
        }
        *to++ = '\n';
        out.Write(line, static_cast<size_t>(to - line));
    }
    text = "};\n\n#endif /* " + guard + " */\n";
    out.Write(text.data(), text.size());
}

}  // namespace vorlix
