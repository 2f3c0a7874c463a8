// OutputFile on Windows: the same whole-or-nothing write as on POSIX, through the
// wide-character API so that any file name works. The new file is created beside the
// output with CreateFileW(CREATE_NEW) and marked for deletion on its handle at once,
// so that a process killed mid-write (Ctrl+C, Ctrl+Break, Task Manager) leaves
// nothing: the system deletes the file when it closes the handle. On commit the mark
// is cleared and the file renamed over the output through the same handle, which
// replaces the output in one step (MoveFileExW after closing, where a file system
// can't rename by handle).
// Standard output ("-") and devices such as NUL are written straight into; a console
// is refused. Windows has no owners or mode bits to carry over: a replaced file's
// hidden, system, archive and not-indexed attributes are kept instead.
#include "files/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "codec/run_image.h"
#include "files/wide_path.h"

namespace vorlix {

namespace {

// Attributes of a replaced output that its replacement keeps. Read-only never gets
// here: such an output is refused.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Both '/' and '\\' separate folders, and "C:name" names a file in drive C's
// current folder.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A temporary name beside `path` (see TemporaryName). The file is created with
// CREATE_NEW, so a collision only costs another attempt.
std::string TempName(const std::string& path, unsigned attempt) {
    return FolderOf(path) + TemporaryName(static_cast<unsigned long>(GetCurrentProcessId()), attempt);
}

// The reason for a Windows error code of a failed create, write or replace.
CodecError ReasonOfWindows(DWORD error, CodecError otherwise) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return CodecError::DiskFull;
        case ERROR_NOT_ENOUGH_QUOTA: return CodecError::QuotaExceeded;
        case ERROR_FILE_TOO_LARGE: return CodecError::FileTooLarge;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return CodecError::BrokenPipe;
        case ERROR_WRITE_PROTECT: return CodecError::ReadOnlyFileSystem;
        case ERROR_FILENAME_EXCED_RANGE: return CodecError::NameTooLong;
        case ERROR_PATH_NOT_FOUND: return CodecError::FolderMissing;
        default: return otherwise;
    }
}

// The same for the C runtime's errno, which its _write sets from the Windows error.
CodecError ReasonOfErrno(int error, CodecError otherwise) {
    switch (error) {
        case ENOSPC: return CodecError::DiskFull;
        case EFBIG: return CodecError::FileTooLarge;
        case EPIPE: return CodecError::BrokenPipe;
        case EROFS: return CodecError::ReadOnlyFileSystem;
        default: return otherwise;
    }
}

// Writes all of `size` bytes through the C runtime's descriptor. The errno of a
// failure, or 0.
void RemoveFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (!wide.empty()) DeleteFileW(wide.c_str());
}

// Marks an open file for deletion when its last handle closes, or clears the mark.
bool SetDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file over `to` through its handle. The system takes an NT path
// here: "\\??\\" before the full path (or "\\??\\UNC\\" for a share).
DWORD RenameByHandle(HANDLE handle, const std::wstring& to) {
    const DWORD length = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
    if (length == 0) return GetLastError();
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(to.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return ERROR_INVALID_NAME;
    full.resize(written);
    std::wstring name;
    if (full.rfind(L"\\\\?\\", 0) == 0) name = L"\\??\\" + full.substr(4);
    else if (full.rfind(L"\\\\", 0) == 0) name = L"\\??\\UNC\\" + full.substr(2);
    else name = L"\\??\\" + full;
    const size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, name.data(), nameBytes);
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {  // as in ReplaceWith
        if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
            return ERROR_SUCCESS;
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
        Sleep(10);
    }
    return error;
}

// Puts the new file in place of the output. Another process that has the output
// open without FILE_SHARE_DELETE (a virus scanner, an indexer, a reader of the old
// file) makes the replacement fail for a moment: a few short retries ride that out.
DWORD ReplaceWith(const std::wstring& from, const std::wstring& to) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return ERROR_SUCCESS;
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
        Sleep(10);
    }
    return error;
}

}  // namespace

// Through WriteFile on the descriptor's handle rather than the C runtime's _write:
// when a disk fills up part-way through a write, WriteFile reports the bytes that
// fitted and then the full disk on the next call, where some runtimes' _write
// answer the short write with EINVAL and lose the reason.
int OutputFile::WriteAll(int fd, const uint8_t* data, size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    while (size != 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, nullptr)) {
            switch (GetLastError()) {
                case ERROR_DISK_FULL:
                case ERROR_HANDLE_DISK_FULL: return ENOSPC;
                case ERROR_FILE_TOO_LARGE: return EFBIG;
                case ERROR_BROKEN_PIPE:
                case ERROR_NO_DATA: return EPIPE;
                case ERROR_WRITE_PROTECT: return EROFS;
                default: return EIO;
            }
        }
        if (written == 0) return ENOSPC;  // nothing taken, no error: no room left
        data += written;
        size -= written;
    }
    return 0;
}

int OutputFile::WriteAllAt(int fd, uint64_t offset, const uint8_t* data, size_t size) {
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return errno;
    const int error = WriteAll(fd, data, size);
    if (error != 0) return error;
    return ::_lseeki64(fd, 0, SEEK_END) < 0 ? errno : 0;
}

bool OutputFile::OpenPath(const char* path, CodecError* why) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return Fail(why, CodecError::CannotCreate);
    const DWORD existing = GetFileAttributesW(wide.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(why, CodecError::OutputNotFile);
    // A device (NUL, CON, COM1) or a pipe is written into; anything else is replaced.
    bool device = false;
    if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        const HANDLE probe = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            device = GetFileType(probe) != FILE_TYPE_DISK;
            CloseHandle(probe);
        }
    }
    return device ? OpenStraight(path, false, why) : OpenReplacement(path, why);
}

bool OutputFile::OpenStraight(const std::string& target, bool truncate, CodecError* why) {
    (void)truncate;
    straight_ = true;
    target_ = target;
    if (target == "-") {
        // A copy of standard output's descriptor, so that closing ours keeps it open.
        if (::_isatty(1)) return Fail(why, CodecError::OutputIsTerminal);
        fd_ = ::_dup(1);
        if (fd_ < 0) return Fail(why, CodecError::CannotCreate);
        ::_setmode(fd_, _O_BINARY);
        return true;
    }
    const HANDLE handle = CreateFileW(WidePath(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail(why, ReasonOfWindows(GetLastError(), CodecError::CannotCreate));
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) {
            CloseHandle(handle);
            return Fail(why, CodecError::OutputIsTerminal);
        }
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(handle);
        return Fail(why, CodecError::CannotCreate);
    }
    return true;
}

bool OutputFile::OpenReplacement(const std::string& target, CodecError* why) {
    target_ = target;
    const std::wstring wideTarget = WidePath(target);
    const DWORD existing = GetFileAttributesW(wideTarget.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    if (exists && (existing & FILE_ATTRIBUTE_READONLY)) return Fail(why, CodecError::OutputReadOnly);
    replacing_ = exists;
    const DWORD attributes = exists && (existing & kKeptAttributes) ? existing & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;

    DWORD error = ERROR_SUCCESS;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TempName(target, attempt);
        const std::wstring wideTemp = WidePath(temp);
        // DELETE access: to mark the file for deletion and to rename it by its handle.
        const HANDLE handle =
            CreateFileW(wideTemp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;  // another's file
            break;
        }
        // Where the file system can't mark it, the file is removed on failure as before,
        // and only a killed process leaves it.
        SetDeleteOnClose(handle, true);
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            CloseHandle(handle);
            DeleteFileW(wideTemp.c_str());  // ours: created just above
            return Fail(why, CodecError::CannotCreate);
        }
        tempPath_ = temp;
        return true;
    }
    // Only a file this call created is removed: after ERROR_FILE_EXISTS the name is another's.
    return Fail(why, ReasonOfWindows(error, CodecError::CannotCreate));
}

bool OutputFile::PrepareName(CodecError* why) {
    (void)why;
    return true;  // the new file has its temporary name from the start
}

// Windows finds a new file's clusters as the writes come.
// Windows gives a file its clusters as the writes come; only what was asked is noted.
void OutputFile::Reserve(uint64_t size) {
    if (size > reserved_) reserved_ = size;
}

bool OutputFile::PutInPlace(CodecError* why) {
    CodecError reason = CodecError::None;
    bool ok = true;
    if (!straight_ && ::_commit(fd_) != 0) {
        ok = false;
        reason = ReasonOfErrno(errno, CodecError::WriteFailed);
    }
    // The new file takes the output's place while its handle is still open: cleared
    // of its deletion mark and renamed. Where renaming by handle is not supported, it
    // is renamed by name once closed.
    bool renamed = false;
    if (ok && !tempPath_.empty()) {
        const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
        if (!SetDeleteOnClose(handle, false)) {
            ok = false;
            reason = ReasonOfWindows(GetLastError(), CodecError::WriteFailed);
        } else {
            const DWORD error = RenameByHandle(handle, WidePath(target_));
            renamed = error == ERROR_SUCCESS;
            if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
                SetDeleteOnClose(handle, true);  // still held by another: give up
                ok = false;
                reason = CodecError::ReplaceDenied;
            }
        }
    }
    if (::_close(fd_) != 0 && ok) {
        ok = false;
        reason = ReasonOfErrno(errno, CodecError::WriteFailed);
    }
    fd_ = -1;
    if (ok && renamed) tempPath_.clear();  // it is the output now
    if (ok && !tempPath_.empty()) {
        const DWORD error = ReplaceWith(WidePath(tempPath_), WidePath(target_));
        if (error != ERROR_SUCCESS) {
            ok = false;
            reason = error == ERROR_ACCESS_DENIED ? CodecError::ReplaceDenied
                                                  : ReasonOfWindows(error, CodecError::WriteFailed);
        }
    }
    return ok || Fail(why, reason);
}

CodecError OutputFile::WriteReason(int error) { return ReasonOfErrno(error, CodecError::WriteFailed); }

void OutputFile::CloseQuietly() { ::_close(fd_); }

void OutputFile::RemoveTemporary() {
    if (!tempPath_.empty()) {
        RemoveFile(tempPath_);
        tempPath_.clear();
    }
}

}  // namespace vorlix
