/*
 * Reads identities from handles: a path is opened just long enough to ask, while standard output's
 * handle is used as it is and stays open.
 */
#include "files/file_identity.h"

#include <windows.h>

#include <string>

#include "files/wide_path.h"

namespace vorlix {

namespace {

// The file a handle is open on: volume serial number and file index.
bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
    // The index arrives as two 32-bit halves: high 1 and low 2 join to 0x100000002.
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *identity = {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow, true};
    return true;
}

}  // namespace

bool IdentityOfPath(const char* path, FileIdentity* identity) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    // Access 0 asks for attributes only. The backup flag lets CreateFileW open folders too, which
    // IdentityOfHandle then turns down by their attribute.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdentityOfHandle(handle, identity);
    CloseHandle(handle);
    return ok;
}

bool IdentityOfStandardOutput(FileIdentity* identity) { return IdentityOfHandle(GetStdHandle(STD_OUTPUT_HANDLE), identity); }

}  // namespace vorlix
