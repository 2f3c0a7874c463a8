// Owners of the C library's and the system's handles, each closed when its owner
// goes away.
#pragma once

#include <cstdio>
#include <memory>

namespace vorlix {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A stdio stream that is closed with its owner.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace vorlix
