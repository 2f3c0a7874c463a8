#include "formats/shared_library.h"

#include <dlfcn.h>

namespace vorlix {

SharedLibrary::SharedLibrary(const char* soname) {
    // RTLD_NOW: a missing function shows here, not at its first call in a conversion.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* words = dlerror();
        error_ = words ? words : std::string(soname) + ": cannot be loaded";
    }
}

void* SharedLibrary::Symbol(const char* name) {
    if (!handle_) return nullptr;
    dlerror();
    void* const symbol = dlsym(handle_, name);
    if (!symbol && error_.empty()) {
        const char* words = dlerror();
        error_ = words ? words : std::string(name) + ": not in the library";
    }
    return symbol;
}

}  // namespace vorlix
