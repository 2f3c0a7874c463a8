#include "files/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "codec/run_image.h"
#include "files/temporary_cleanup.h"

namespace vorlix {

namespace {

// Symbolic links followed before giving up, as the kernel's own limit (ELOOP).
constexpr int kMaxLinks = 40;

// ---- Paths -----------------------------------------------------------------------

// The folder part of `path` with its trailing '/', or "" for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A temporary name beside `path` (see TemporaryName). It is created exclusively, so
// a collision only costs another attempt.
std::string TempName(const std::string& path, unsigned attempt) {
    return FolderOf(path) + TemporaryName(static_cast<unsigned long>(::getpid()), attempt);
}

// True when `folder` is on procfs, whose links (/proc/self/fd/1) name open files,
// not paths that could be replaced.
bool OnProcFs(const std::string& folder) {
#ifdef __linux__
    struct statfs info;
    constexpr long kProcSuperMagic = 0x9fa0;
    return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.f_type == kProcSuperMagic;
#else
    (void)folder;
    return false;
#endif
}

// Lets go of the cached pages of the file about to be replaced, when every one of them
// is clean. The new file then takes memory the old one just gave back instead of memory
// the system has not touched yet, which on virtual machines costs a fault into the host
// for every page: writing an 805 MB BMP beside its cached predecessor took 0.5-1.7 s
// there, against 0.1 s once the predecessor's pages were free, as a truncating `dd`
// finds them. A dirty page would first be written back, for a file about to go, so
// nothing is dropped unless the kernel can say there are none (cachestat, Linux 6.5).
void ReleaseCachedPages(const std::string& path, const struct stat& expected) {
#if defined(__linux__) && defined(POSIX_FADV_DONTNEED)
    struct Range {
        uint64_t offset, length;
    };
    struct PageCounts {
        uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    };
    constexpr long kCacheStat = 451;  // the same number on every architecture
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    Range whole{0, 0};  // to the end of the file
    PageCounts pages{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == expected.st_dev &&
        info.st_ino == expected.st_ino && ::syscall(kCacheStat, fd, &whole, &pages, 0) == 0 &&
        pages.cached != 0 && pages.dirty == 0 && pages.writeback == 0)
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#else
    (void)path;
    (void)expected;
#endif
}

// Why an operation on the output failed, from its errno.
CodecError ReasonOf(int error, CodecError otherwise) {
    switch (error) {
        case ENOSPC: return CodecError::DiskFull;
#ifdef EDQUOT
        case EDQUOT: return CodecError::QuotaExceeded;
#endif
        case EFBIG: return CodecError::FileTooLarge;
        case EPIPE: return CodecError::BrokenPipe;
        case EROFS: return CodecError::ReadOnlyFileSystem;
        case ENAMETOOLONG: return CodecError::NameTooLong;
        case ENOENT:
        case ENOTDIR: return CodecError::FolderMissing;
        case ELOOP: return CodecError::LinkLoop;
        default: return otherwise;
    }
}

// True when the entry `path`, owned by `owner`, sits in a sticky folder that all may
// write (/tmp) and belongs to neither this process's user nor the folder's owner. The
// kernel's fs.protected_symlinks and fs.protected_regular (on by default in Debian)
// refuse to follow such a link, or to open such a file for writing, even for root:
// the links here are followed by this code, not by the kernel, so the same rule is
// kept here, whether the system has it on or not. Without it, anyone who may write
// /tmp could point a link there at a file only root may write, and root's conversion
// to that name would replace it.
bool OthersInSharedFolder(const std::string& path, uid_t owner) {
    if (owner == ::geteuid()) return false;
    const std::string folder = FolderOf(path);
    struct stat info;
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;  // the write fails there anyway
    return (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0 && owner != info.st_uid;
}

// Follows symbolic links from `path` to the name that is to be written: a file, a
// name that does not exist yet, or a link on procfs (`*throughProc`), which is
// opened rather than replaced. False with the reason when a step fails.
bool FollowLinks(const std::string& path, std::string* target, bool* throughProc, CodecError* why) {
    std::string current = path;
    *throughProc = false;
    for (int hop = 0;; ++hop) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) break;  // a new name; whether its folder exists shows later
            return Fail(why, ReasonOf(errno, CodecError::CannotCreate));
        }
        if (!S_ISLNK(info.st_mode)) break;
        if (OnProcFs(FolderOf(current))) {
            *throughProc = true;
            break;
        }
        if (OthersInSharedFolder(current, info.st_uid)) return Fail(why, CodecError::UntrustedLink);
        if (hop == kMaxLinks) return Fail(why, CodecError::LinkLoop);
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size()) return Fail(why, CodecError::CannotCreate);
        link.resize(static_cast<size_t>(length));
        current = link[0] == '/' ? link : FolderOf(current) + link;
    }
    *target = current;
    return true;
}

// The mode that a file created now gets from the umask, read without changing it
// (umask() would, for a moment, for every thread).
uint32_t ModeForNewFile() {
    uint32_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value;
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Why giving the new file a name in the output's folder failed.
CodecError LinkFailure(int error) {
    if (error == EACCES || error == EPERM) return CodecError::FolderNotWritable;
    return ReasonOf(error, CodecError::WriteFailed);
}

// Writes all of `size` bytes, going on after a signal or a short write. The errno
// of a failure, or 0.
}  // namespace

int OutputFile::WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size != 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int OutputFile::WriteAllAt(int fd, uint64_t offset, const uint8_t* data, size_t size) {
    while (size != 0) {
        const ssize_t wrote = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (wrote == 0) return EIO;
        data += wrote;
        offset += static_cast<uint64_t>(wrote);
        size -= static_cast<size_t>(wrote);
    }
    return ::lseek(fd, 0, SEEK_END) < 0 ? errno : 0;
}

bool OutputFile::OpenPath(const char* path, CodecError* why) {
    std::string target;
    bool throughProc = false;
    if (!FollowLinks(path, &target, &throughProc, why)) return false;
    struct stat info;
    if (::stat(target.c_str(), &info) != 0) {
        // A new name (also a dangling link's target), or an unreachable one.
        if (errno != ENOENT) return Fail(why, ReasonOf(errno, CodecError::CannotCreate));
        return OpenReplacement(target, why);
    }
    if (S_ISDIR(info.st_mode)) return Fail(why, CodecError::OutputNotFile);
    if (S_ISREG(info.st_mode) && !throughProc) {
        if (OthersInSharedFolder(target, info.st_uid)) return Fail(why, CodecError::OthersFileInSharedFolder);
        return OpenReplacement(target, why);
    }
    // A device, a pipe, a socket, or a file that is already open as ours.
    return OpenStraight(target, S_ISREG(info.st_mode), why);
}

bool OutputFile::OpenStraight(const std::string& target, bool truncate, CodecError* why) {
    int fd;
    if (target == "-") {
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return Fail(why, CodecError::CannotCreate);
    } else {
        // O_NONBLOCK keeps a named pipe without a reader from holding up the open:
        // it fails with ENXIO instead, and is tried again until the wait is over.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PipeWaitMilliseconds());
        for (;;) {
            fd = ::open(target.c_str(), flags);
            if (fd >= 0 || errno != ENXIO) break;
            struct stat info {};
            if (::stat(target.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) ||
                std::chrono::steady_clock::now() >= deadline)
                return Fail(why, S_ISFIFO(info.st_mode) ? CodecError::NoReader : CodecError::CannotCreate);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) return Fail(why, CodecError::OutputReadOnly);
            return Fail(why, ReasonOf(errno, CodecError::CannotCreate));
        }
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    if (::isatty(fd)) {
        ::close(fd);
        return Fail(why, CodecError::OutputIsTerminal);
    }
    fd_ = fd;
    straight_ = true;
    target_ = target;
    return true;
}

bool OutputFile::OpenReplacement(const std::string& target, CodecError* why) {
    struct stat existing;
    replacing_ = ::stat(target.c_str(), &existing) == 0;
    if (replacing_) {
        // Root may write anything, but a file without any write bit is meant to stay.
        if ((existing.st_mode & 0222) == 0) return Fail(why, CodecError::OutputReadOnly);
        if (::access(target.c_str(), W_OK) != 0)
            return Fail(why, errno == EROFS ? CodecError::ReadOnlyFileSystem : CodecError::OutputReadOnly);
        oldUid_ = existing.st_uid;
        oldGid_ = existing.st_gid;
        oldMode_ = existing.st_mode & 07777;
        if (S_ISREG(existing.st_mode)) ReleaseCachedPages(target, existing);
    } else {
        newMode_ = ModeForNewFile();
    }
    target_ = target;
    const std::string folder = FolderOf(target).empty() ? std::string(".") : FolderOf(target);

    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // File systems and kernels without unnamed files refuse in one of these ways.
    const bool noTmpFile = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    unnamed_ = fd >= 0;
#else
    const bool noTmpFile = true;
#endif
    if (noTmpFile) {
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            tempPath_ = TempName(target, attempt);
            cleanupSlot_ = RegisterTemporary(tempPath_);
            fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd >= 0) break;
            const int error = errno;
            UnregisterTemporary(&cleanupSlot_);
            tempPath_.clear();  // only a file this call created is ever removed
            errno = error;
            if (error != EEXIST) break;
        }
    }
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return Fail(why, replacing_ ? CodecError::FolderNotWritable : CodecError::FolderPermissionDenied);
        return Fail(why, ReasonOf(errno, CodecError::CannotCreate));
    }
    fd_ = fd;
    return true;
}

// Gives the finished new file the old file's owner and mode, then, while it is still
// open, a name of its own when it was created unnamed: the output's name when that is
// new (the link fails rather than replace anything), else a temporary one.
bool OutputFile::PrepareName(CodecError* why) {
    uint32_t mode = newMode_;
    if (replacing_) {
        mode = oldMode_;
        struct stat now;
        if (::fstat(fd_, &now) == 0 && (now.st_uid != oldUid_ || now.st_gid != oldGid_)) {
            // The owner can be given away by root only; the group by the owner too,
            // where the owner is a member of it.
            if (::fchown(fd_, oldUid_, oldGid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), oldGid_);
            if (::fstat(fd_, &now) == 0) {
                // Set-ID bits only with the owner and group that they speak for.
                if (now.st_uid != oldUid_) mode &= ~static_cast<uint32_t>(S_ISUID);
                if (now.st_gid != oldGid_) mode &= ~static_cast<uint32_t>(S_ISGID);
            }
        }
    }
    if (::fchmod(fd_, mode) != 0) return Fail(why, CodecError::WriteFailed);
    if (!unnamed_) return true;

    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd_);
    auto link = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, fdPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
        // Without /proc: the same by descriptor (needs CAP_DAC_READ_SEARCH).
        if (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
#endif
        return false;
    };
    if (!replacing_) {
        if (link(target_)) {
            linkedTarget_ = true;
            return true;
        }
        if (errno != EEXIST) return Fail(why, LinkFailure(errno));
        // Someone created the name meanwhile: replaced like an existing file, unless
        // it is theirs in a shared folder.
        struct stat raced;
        if (::lstat(target_.c_str(), &raced) == 0 && OthersInSharedFolder(target_, raced.st_uid))
            return Fail(why, CodecError::OthersFileInSharedFolder);
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = TempName(target_, attempt);
        cleanupSlot_ = RegisterTemporary(tempPath_);
        if (link(tempPath_)) return true;
        const int error = errno;
        UnregisterTemporary(&cleanupSlot_);
        tempPath_.clear();
        if (error != EEXIST) return Fail(why, LinkFailure(error));
    }
    return Fail(why, CodecError::CannotCreate);
}

void OutputFile::Reserve(uint64_t size) {
    if (size <= reserved_) return;
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    // Not for an output written straight (a device, a pipe). Where the file system
    // can't, the writes find the blocks as before.
    if (fd_ >= 0 && !straight_ && error_ == 0 && size <= static_cast<uint64_t>(INT64_MAX))
        (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                          static_cast<off_t>(size - reserved_));
#endif
    reserved_ = size;
}

bool OutputFile::PutInPlace(CodecError* why) {
    CodecError reason = CodecError::None;
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    // Space set aside past the end goes back: a truncation to the file's own size
    // frees the blocks behind it (the size is the system's, whatever was counted).
    struct stat written;
    if (!straight_ && reserved_ > fileEnd_ && ::fstat(fd_, &written) == 0) (void)::ftruncate(fd_, written.st_size);
#endif
    bool ok = straight_ || PrepareName(&reason);
    // Some file systems report a failed write only at the close.
    if (::close(fd_) != 0 && ok && errno != EINTR) {
        ok = false;
        reason = ReasonOf(errno, CodecError::WriteFailed);
    }
    fd_ = -1;
    if (ok && !tempPath_.empty() && ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        ok = false;
        reason = errno == EACCES || errno == EPERM ? CodecError::ReplaceDenied : ReasonOf(errno, CodecError::WriteFailed);
    }
    if (!ok) {
        // A new name linked just above goes again; a temporary one goes with Discard.
        if (linkedTarget_) ::unlink(target_.c_str());
        linkedTarget_ = false;
        return Fail(why, reason);
    }
    UnregisterTemporary(&cleanupSlot_);
    linkedTarget_ = false;
    return true;
}

CodecError OutputFile::WriteReason(int error) { return ReasonOf(error, CodecError::WriteFailed); }

void OutputFile::CloseQuietly() { ::close(fd_); }

void OutputFile::RemoveTemporary() {
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    UnregisterTemporary(&cleanupSlot_);
}

}  // namespace vorlix
