/*
 * Presents an OutputFile as the IStream that an encoder writes to. The stream keeps its own
 * position and end, both starting at 0, which assumes that nothing else writes to the file
 * meanwhile. Seek changes just the position; Write then compares it with the end to choose between
 * appending and writing at an offset. Failures are remembered by the file, and Write and Commit
 * turn them into COM errors.
 */
#include "formats/wic_output_stream.h"

#include <cstring>
#include <new>

namespace vorlix {

namespace {

class OutputFileStream final : public IStream {
public:
    explicit OutputFileStream(OutputFile* file) : file_(file) {}

    // One pointer serves all three interfaces, as they form a single line of inheritance.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the member is gone after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        if (read) *read = 0;
        return STG_E_ACCESSDENIED;  // written, never read back
    }

    // With 100 bytes written, a Seek to 8 and a Write of 4 go through WriteAt, leaving the
    // position at 12 and the end at 100. A Write of 4 at 98 moves both to 102.
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override {
        if (written) *written = 0;
        if (!data && size != 0) return STG_E_INVALIDPOINTER;
        if (position_ == end_) {
            file_->Write(data, size);
        } else if (!file_->WriteAt(position_, data, size)) {
            // A refusal without a recorded failure means that the output can't be written at an
            // offset, not that a write went wrong.
            return file_->Failed() ? STG_E_WRITEFAULT : STG_E_INVALIDFUNCTION;
        }
        // Checked before the position and end move, so a failed write leaves both as they were.
        if (file_->Failed()) return STG_E_WRITEFAULT;
        position_ += size;
        if (position_ > end_) end_ = position_;
        if (written) *written = size;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
            case STREAM_SEEK_END: base = static_cast<int64_t>(end_); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        const int64_t to = base + move.QuadPart;  // both far below 2^62: no wrap
        // A target before the start is refused with the position unchanged; one past the end is
        // accepted.
        if (to < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(to);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        return STG_E_ACCESSDENIED;
    }
    // Reports an earlier write failure, so that the encoder's own commit can fail too.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return file_->Failed() ? STG_E_WRITEFAULT : S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        // Zeroing also leaves the name null, so the caller has no string to free.
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = end_;
        stat->grfMode = STGM_WRITE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (copy) *copy = nullptr;
        return STG_E_INVALIDFUNCTION;
    }

private:
    // Private, so that Release is the only way to destroy the stream; the file stays open for its
    // owner.
    ~OutputFileStream() = default;

    OutputFile* file_;
    // The creator's reference, which the caller of NewOutputFileStream must release.
    ULONG references_ = 1;
    uint64_t position_ = 0;  // where the next Write goes
    uint64_t end_ = 0;       // bytes in the file so far
};

}  // namespace

// Null when memory runs out, which the caller has to check.
IStream* NewOutputFileStream(OutputFile* file) { return new (std::nothrow) OutputFileStream(file); }

}  // namespace vorlix
