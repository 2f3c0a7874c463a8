// Bytes as a C header for firmware: one `static const uint8_t` array, its size and
// the picture's width and height as macros, an include guard, and a comment that says
// what the bytes are. For example, `zrv encode -o logo.h logo.png` gives:
//
//     /* logo.h: "logo.png" as a ZRV file, 2 x 1 pixels, made by zrv. */
//     #ifndef LOGO_H
//     #define LOGO_H
//
//     #include <stdint.h>
//
//     #define LOGO_WIDTH 2
//     #define LOGO_HEIGHT 1
//     #define LOGO_SIZE 20
//
//     static const uint8_t logo[LOGO_SIZE] = {
//         0x4D, 0x50, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
//         0x07, 0x00, 0x01, 0x00, 0xF8, 0x01, 0x1F, 0x00,
//     };
//
//     #endif /* LOGO_H */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/byte_sink.h"

namespace vorlix {

struct CArrayInfo {
    std::string name;        // the array's name, a C identifier (CIdentifierFrom)
    std::string fileName;    // the header's own file name, for the comment
    std::string sourceName;  // the picture it was made from, for the comment
    std::string what;        // what the bytes are, such as "a ZRV file"
    uint32_t width = 0;
    uint32_t height = 0;
};

// True when `text` can name the array and, in capitals, its macros: ASCII letters,
// digits and '_', first a letter, no "__" (C++ reserves such names), not a C or C++
// keyword.
bool IsCIdentifier(const std::string& text);

// A C identifier made from a file name: its last path component without the
// extension, every run of other characters than letters and digits turned into one
// '_'. A name that still can't stand alone (not first a letter, a keyword) gets "zrv_"
// in front; nothing left at all gives "zrv_picture".
std::string CIdentifierFrom(const std::string& path);

// `text` as it may stand inside a /* */ comment: printable ASCII as it is, except '*',
// '\', '?' and '"', which like every other byte are written as \xHH. No name can then
// end the comment, continue a line or form a trigraph.
std::string EscapeForComment(const std::string& text);

// Writes the header for `size` bytes at `bytes` into `out`, 12 bytes a line.
void WriteCArray(ByteSink& out, const CArrayInfo& info, const uint8_t* bytes, size_t size);

}  // namespace vorlix
