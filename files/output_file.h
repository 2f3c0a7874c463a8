// An output file, written the way a careful Unix tool writes one.
//
// What the output path names decides how it is written:
//
// - A regular file, or a name that does not exist yet, appears whole or not at all.
//   The bytes go into a new file in the output's own folder, unnamed where the
//   system allows it (O_TMPFILE: even a process killed with SIGKILL leaves nothing),
//   otherwise under a hidden temporary name that handlers for every signal that ends
//   the process remove (all but SIGKILL). It is created with mode 0600 and only when complete gets the
//   replaced file's owner and group (where the runner may set them; root always),
//   its permission bits (set-user-ID and set-group-ID only with the owner and group
//   they belong to), and then its name. Anything else (a failed write, a full disk,
//   the object going out of scope uncommitted) leaves the output path as it was.
//   Two writers racing for one path leave one of the two whole files. A replaced
//   file is a new file: other hard links to the old one keep the old content.
// - A symbolic link is followed to its final target, which is replaced as above;
//   the link stays. A dangling link gets its target created. In a sticky folder that
//   all may write (/tmp), another user's link is not followed and another user's file
//   not replaced, unless they belong to the folder's owner: the rule of the kernel's
//   fs.protected_symlinks and fs.protected_regular, kept whether those are on or not.
//   Links that loop are refused as such.
// - A device, a named pipe or anything else that is not a regular file is written
//   straight into, as the shell's `>` would (so /dev/null works, and a pipe gets a
//   stream). So is "-", standard output, and a file reached through /proc (such as
//   /dev/stdout when standard output is a file). A terminal is refused: the output
//   is binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/codec_error.h"
#include "codec/heap_block.h"
#include "files/file_identity.h"
#include "files/picture_blocks.h"
#include "files/pipe_wait.h"

namespace vorlix {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Prepares the output (see above). Refuses a folder, an existing read-only file,
    // a terminal, and whatever the system refuses, with the reason in `why`.
    bool Open(const char* path, CodecError* why);

    // Buffered write; a write of kDirectWriteBytes or more goes to the file as it is.
    // The first failure sticks and makes Commit fail with its reason.
    void Write(const void* data, size_t size) {
        if (fd_ < 0 || error_ != 0) return;
        if (size <= capacity_ - used_ && size < kDirectWriteBytes) {
            if (size != 0) std::memcpy(buffer_.get() + used_, data, size);
            used_ += size;
            return;
        }
        WriteThrough(data, size);
    }
    static constexpr size_t kDirectWriteBytes = size_t{64} << 10;

    // Room for `size` more bytes behind what was written, in the file's own buffer: a
    // writer fills it in place and then appends `size` or fewer of its bytes with
    // Took, sparing a block of its own and a write per block. nullptr when the buffer
    // can't hold that much (or after a failure): then Write. Valid until the next call
    // on the file.
    uint8_t* Room(size_t size);
    void Took(size_t size) { used_ += size; }

    // Writes at `offset` from the file's start (a gap behind the end reads as 0);
    // later Writes go on at the end. A failure sticks like Write's. False on failure,
    // also on an output written straight into (a device or pipe), which can't seek.
    bool WriteAt(uint64_t offset, const void* data, size_t size);

    // Sets aside disk space for a new file of `size` bytes where the system can
    // (the file's size stays what the writes make it): a large file is then not
    // given its blocks a page at a time as the writes come, nor all at once when
    // it replaces another. Failures are left to the writes to report. Writes that
    // pass what was set aside set aside more ahead of them, kReserveAheadBytes at a
    // time, and Commit gives back what lies past the file's end.
    void Reserve(uint64_t size);
    static constexpr uint64_t kReserveAheadBytes = uint64_t{8} << 20;

    // True when WriteAt can work: the new file of a replacement, not a device or pipe.
    bool CanSeek() const { return fd_ >= 0 && !straight_; }

    // True between a successful Open and Commit or Discard.
    bool IsOpen() const { return fd_ >= 0; }

    // True once a write has failed.
    bool Failed() const { return error_ != 0; }

    // Why writing failed: the reason of the first failed write (a full disk, a
    // file-size limit...), else WriteFailed, for a failure that the file did not see
    // (an encoder that gave up on its own). For writers that stop at the first failure.
    CodecError WriteFailure() const;

    // Writes what is buffered and gives the new file its name (or ends the straight
    // write). On any failure the output path is left as it was (a device or pipe has
    // what reached it).
    bool Commit(CodecError* why);

    // Drops the new file. Harmless when nothing is open.
    void Discard();

private:
    void Reset();          // Discard, and no failure or kind of output from an earlier Open
    void StartBuffer();    // the buffer of an opened output
    void ReleaseBuffer();
    void WriteThrough(const void* data, size_t size);
    bool Flush();
    // Before bytes that reach `end` are written: Reserve ahead of them where nothing
    // set aside covers them.
    void ReserveAhead(uint64_t end) {
        if (end > reserved_) Reserve(end - reserved_ > kReserveAheadBytes ? end : reserved_ + kReserveAheadBytes);
    }
    // Writes all `size` bytes through the system's call; 0, or the errno of the failure.
    static int WriteAll(int fd, const uint8_t* data, size_t size);
    // Writes all `size` bytes at `offset` and leaves the file position at the end of
    // the file, where the next append belongs; 0, or the errno of the failure.
    static int WriteAllAt(int fd, uint64_t offset, const uint8_t* data, size_t size);
    // Open's system step for a path other than "-": what the path names decides,
    // OpenStraight or OpenReplacement.
    bool OpenPath(const char* path, CodecError* why);
    bool OpenStraight(const std::string& target, bool truncate, CodecError* why);
    bool OpenReplacement(const std::string& target, CodecError* why);
    bool PrepareName(CodecError* why);
    // The system's steps of Commit and Discard. PutInPlace finishes the written file,
    // closes it and gives it the output's name, or says why not (the new file is then
    // left for Discard); CloseQuietly closes it without a word; RemoveTemporary drops
    // a temporary name of ours. WriteReason: why a write failed with that errno.
    bool PutInPlace(CodecError* why);
    void CloseQuietly();
    void RemoveTemporary();
    static CodecError WriteReason(int error);

    int fd_ = -1;
    PictureBlocks blocks_;
    OwnedBlock<uint8_t> buffer_{&blocks_};
    size_t capacity_ = 0;
    size_t used_ = 0;
    int error_ = 0;             // errno of the first failed write
    uint64_t fileEnd_ = 0;      // end of the bytes written so far
    uint64_t reserved_ = 0;     // end of the space Reserve set aside (or tried to)
    bool straight_ = false;     // written in place, not replaced
    bool unnamed_ = false;      // O_TMPFILE: no name until PrepareName
    bool linkedTarget_ = false; // PrepareName gave it the (new) output name itself
    std::string target_;        // the path that gets the new file
    std::string tempPath_;      // a name of ours to remove on failure ("" when none)
    int cleanupSlot_ = -1;      // where tempPath_ is registered for the signal handlers
    bool replacing_ = false;    // an existing file is replaced: keep its owner and mode
    uint32_t oldUid_ = 0, oldGid_ = 0, oldMode_ = 0;
    uint32_t newMode_ = 0;      // mode of a new file: 0666 less the umask
};

// The name of a new file while it is written, without its folder: unlikely to
// collide (the process id, a clock tick, the attempt number), and a dot file.
std::string TemporaryName(unsigned long process, unsigned attempt);

}  // namespace vorlix
