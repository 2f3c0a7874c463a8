/*
 * Gives the tests their files and byte data: temporary folders, whole-file reads and writes, bytes
 * from hex text and BMP images built in memory. Paths travel as UTF-8 strings and turn into
 * std::filesystem paths through Utf8Path, while Utf8Of brings entry names back. TempDir keeps just
 * such a string, and its destructor and List() work from it. The image builders touch no disk:
 * NoiseBmp fills the pixels and hands them to MakeBmp, which lays the headers in front.
 */
#include "test_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// In C++20 u8string() gives char8_t characters, which std::string doesn't take directly, so the
// bytes are copied one by one.
std::string Utf8Of(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

TempDir::TempDir() {
    // A new folder of a random name (create_directory is false when it existed), as
    // mkdtemp makes, which Windows lacks. Forward slashes on every system, so that
    // File() joins names the same way everywhere.
    std::random_device entropy;
    // Two 32-bit draws make one 64-bit seed.
    std::mt19937_64 pick((uint64_t{entropy()} << 32) ^ entropy());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps 48 bits, which is 12 hex digits at most: with the 12 characters of the
        // prefix and the NUL, 25 of the 32 places are used.
        std::snprintf(name, sizeof name, "vorlix-test-%012llx",
                      static_cast<unsigned long long>(pick() & 0xFFFFFFFFFFFFull));
        const fs::path folder = base / name;
        std::error_code error;
        // An error also gives false, so when the base folder can't be written to, the loop runs
        // out and the constructor throws.
        if (fs::create_directory(folder, error)) {
            const std::u8string generic = folder.generic_u8string();
            path_.assign(generic.begin(), generic.end());
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make read-only entries removable again before removing the tree.
    for (auto& entry : fs::recursive_directory_iterator(Utf8Path(path_), ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Utf8Path(path_), ignored);
}

std::vector<std::string> TempDir::List() const { return ListFolder(path_); }

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    // A folder that can't be opened throws here. The iteration order is unspecified, hence the
    // sort below.
    for (auto& entry : fs::directory_iterator(Utf8Path(path))) names.push_back(Utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(Utf8Path(path), ignored);
}

bool CreateFolder(const std::string& path) {
    std::error_code error;
    return fs::create_directory(Utf8Path(path), error);
}

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    int high = -1;
    for (char c : hex) {
        // Anything but a hex digit is skipped, even between the two digits of a byte.
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = nibble;
        } else {
            // "4D" gives 4, then 13, and 4 << 4 | 13 is 0x4D. A last digit without a partner is
            // dropped.
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

Bytes MakeBmp(uint16_t bits, uint32_t width, uint32_t height, const Bytes& palette, const Bytes& pixels) {
    Bytes file(54 + palette.size() + pixels.size(), 0);
    auto put = [&file](size_t at, uint32_t value, int size) {
        // Lowest byte first, as BMP fields are stored: 54 in four bytes becomes 36 00 00 00.
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const uint32_t pixelOffset = static_cast<uint32_t>(54 + palette.size());
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<uint32_t>(pixelOffset + pixels.size()), 4);
    put(10, pixelOffset, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(34, static_cast<uint32_t>(pixels.size()), 4);
    put(46, static_cast<uint32_t>(palette.size() / 4), 4);
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    std::copy(pixels.begin(), pixels.end(), file.begin() + 54 + static_cast<std::ptrdiff_t>(palette.size()));
    return file;
}

Bytes NoiseBmp(uint32_t width, uint32_t height, uint32_t start) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // / 4 * 4 = 16.
    Bytes pixels((size_t{width} * 3 + 3) / 4 * 4 * height);
    uint32_t state = start;
    for (uint8_t& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator, which works modulo 2^32,
        // repeat after short periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return MakeBmp(24, width, height, {}, pixels);
}
