// The picture libraries (libpng, libjpeg, giflib, libwebp) are opened the first time
// a picture of theirs comes, not when the program starts: converting BMP and ZRV
// files never loads them, and the converter starts as fast as a program that links
// none (about 1.5 ms sooner: mapping and relocating four libraries and their zlib).
//
// Each library's functions are found by name once per process and kept; the library
// stays open until the process ends. Where it, or one of its functions, can't be had,
// the pictures of its format are refused with the loader's words.
#pragma once

#include <cstring>
#include <string>

namespace vorlix {

class SharedLibrary {
public:
    // Opens the library by its file name as the system's loader knows it (its
    // SONAME, "libpng16.so.16"), searched where the loader searches.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets `*function` to the library's function `name`, or to null, keeping the
    // first failure's words.
    template <typename Function>
    void Find(Function* function, const char* name) {
        void* const symbol = Symbol(name);
        static_assert(sizeof symbol == sizeof *function, "function and data pointers differ in size");
        std::memcpy(function, &symbol, sizeof symbol);
    }

    // What failed first, in the loader's words ("libpng16.so.16: cannot open shared
    // object file: No such file or directory"); empty when nothing did.
    const std::string& Error() const { return error_; }

private:
    void* Symbol(const char* name);

    void* handle_ = nullptr;
    std::string error_;
};

// A library's table of functions (`Functions`, a struct of function pointers) with
// what went wrong in opening it.
template <typename Functions>
struct LibraryFunctions {
    Functions functions{};
    std::string error;

    // The table, or null with `*detail` set to the error (when `detail` is given).
    const Functions* Get(std::string* detail) const {
        if (error.empty()) return &functions;
        if (detail) *detail = error;
        return nullptr;
    }
};

// Opens `soname` and fills its table by `fill(library, functions)`, which calls
// library.Find for each member.
template <typename Functions, typename Fill>
LibraryFunctions<Functions> OpenLibraryFunctions(const char* soname, Fill fill) {
    LibraryFunctions<Functions> loaded;
    SharedLibrary library(soname);
    if (library.Error().empty()) fill(library, loaded.functions);
    loaded.error = library.Error();
    return loaded;
}

// The table of `soname`, opened by the first call for this table and `fill`, and
// kept for the process; null, with `*detail` (when given) set, where it can't be.
template <typename Functions, typename Fill>
const Functions* OpenLibraryOnce(const char* soname, Fill fill, std::string* detail) {
    static const LibraryFunctions<Functions> loaded = OpenLibraryFunctions<Functions>(soname, fill);
    return loaded.Get(detail);
}

}  // namespace vorlix

// For the X-macro lists of a library's functions: a member of the table of that
// function's own type, and the `fill` that looks up every one of the list.
#define VORLIX_LIBRARY_MEMBER(name) decltype(&::name) name;
#define VORLIX_LIBRARY_FIND(name) library.Find(&functions.name, #name);
#define VORLIX_LIBRARY_FILL(list) \
    [](::vorlix::SharedLibrary& library, auto& functions) { list(VORLIX_LIBRARY_FIND) }
