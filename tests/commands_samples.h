// Small files shared by the command and command-line tests.
#pragma once

#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "test_files.h"

// A 2 x 1 24-bit bitmap, red then blue, and its ZRV: each is the other's conversion.
inline Bytes RedBlueBmp() {
    return FromHex(
        "42 4D 3E 00 00 00 00 00 00 00 36 00 00 00"
        "28 00 00 00 02 00 00 00 01 00 00 00 01 00 18 00 00 00 00 00 08 00 00 00"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 F8 F8 00 00 00 00");
}
inline Bytes RedBlueZrv() { return FromHex("4D 50 | 02 00 00 00 | 02 00 | 01 00 | 00 00 | 07 00 | 01 00 F8 | 01 1F 00"); }

// A 2 x 2 24-bit bitmap, bottom row blue, blue; top row blue, red; and its ZRV.
inline Bytes SquareBmp() {
    return FromHex(
        "42 4D 46 00 00 00 00 00 00 00 36 00 00 00"
        "28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00 10 00 00 00"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "FF 00 00 FF 00 00 00 00"
        "FF 00 00 00 00 FF 00 00");
}
inline Bytes SquareZrv() { return FromHex("4D 50 | 03 00 00 00 | 02 00 | 02 00 | 00 00 | 07 00 | 02 1F 00 | 01 1F 00 | 01 00 F8"); }

// A 1 x 2 ZRV whose one run covers only its first pixel, red: the rest is black. With
// flags 7 red is the bottom row (first in the BMP), with flags 6 the top row.
inline Bytes RedOnlyZrv() { return FromHex("4D 50 | 01 00 00 00 | 01 00 | 02 00 | 00 00 | 07 00 | 01 00 F8"); }
inline Bytes RedOnlyTopDownZrv() { return FromHex("4D 50 | 01 00 00 00 | 01 00 | 02 00 | 00 00 | 06 00 | 01 00 F8"); }
inline Bytes BmpOneByTwo(const char* rows) {
    return FromHex(std::string("42 4D 3E 00 00 00 00 00 00 00 36 00 00 00"
                               "28 00 00 00 01 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00 08 00 00 00"
                               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +
                   rows);
}
inline Bytes RedBlackBmp() { return BmpOneByTwo("00 00 F8 00  00 00 00 00"); }
inline Bytes BlackRedBmp() { return BmpOneByTwo("00 00 00 00  00 00 F8 00"); }

// Bitmaps that the encoder refuses, each for one reason.
inline Bytes WithByte(Bytes bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}
inline Bytes CompressedBmp() { return WithByte(SquareBmp(), 30, 1); }  // run-length bitmap
inline Bytes TwoBitBmp() { return WithByte(SquareBmp(), 28, 2); }      // 2 bits per pixel
inline Bytes CutBmp() {  // ends inside the second row
    Bytes bytes = SquareBmp();
    bytes.resize(bytes.size() - 4);
    return bytes;
}
inline Bytes TextBytes() { return {'h', 'e', 'l', 'l', 'o', '\n'}; }

#ifndef _WIN32
// A named pipe with no writer: opening it for reading the usual way would wait forever.
// Windows has no named pipes in folders (its pipes live under \\.\pipe\).
inline void MakeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path);
}
#endif

inline void MakeFolder(const std::string& path) {
    if (!CreateFolder(path)) throw std::runtime_error("mkdir failed: " + path);
}
