// Small file helpers for the tests: a private temporary folder, whole-file read/write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Set in builds under AddressSanitizer or UndefinedBehaviorSanitizer, whose shadow
// memory makes address-space limits meaningless: tests that bound memory then check
// the results only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VORLIX_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VORLIX_SANITIZE)
#define VORLIX_UNDER_SANITIZER 1
#endif

// The std::filesystem path of a UTF-8 path. Paths are UTF-8 everywhere in Vorlix, but
// a plain string given to std::filesystem is read in the ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& utf8);

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

std::vector<std::string> ListFolder(const std::string& path);  // entry names, sorted
Bytes ReadFileBytes(const std::string& path);          // empty when it can't be read
void WriteFileBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);
bool CreateFolder(const std::string& path);             // false when it can't be made or exists
Bytes FromHex(const std::string& hex);                  // "4D 50 | 02 00" -> bytes; ignores spaces and |

// A whole BMP file as an ordinary writer lays it out: the 14-byte file header and the
// 40-byte information header with consistent size, offset and colour-count fields,
// then `palette` (4 bytes an entry) and `pixels` (rows already padded) as given.
Bytes MakeBmp(uint16_t bits, uint32_t width, uint32_t height, const Bytes& palette, const Bytes& pixels);

// A 24-bit BMP of noise from the generator state `start`: every pixel its own run, so
// its ZRV file is as large as the BMP (three bytes a pixel) and takes a while to write.
Bytes NoiseBmp(uint32_t width, uint32_t height, uint32_t start = 12345);
