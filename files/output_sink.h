// The whole-or-nothing output file as a sink: what a codec writer puts into it
// appears under the output's name only when the caller commits the file. A failed
// write gives the file's own reason (a full disk, a broken pipe...).
#pragma once

#include "codec/byte_sink.h"
#include "files/output_file.h"

namespace vorlix {

class OutputFileSink : public ByteSink {
public:
    explicit OutputFileSink(OutputFile& file) : file_(file) {}
    bool CanSeek() const override { return file_.CanSeek(); }
    CodecError FailureReason() const override { return file_.WriteFailure(); }

protected:
    bool Append(const void* data, size_t size) override {
        file_.Write(data, size);
        return !file_.Failed();
    }
    bool Place(uint64_t offset, const void* data, size_t size) override { return file_.WriteAt(offset, data, size); }
    void Expect(uint64_t size) override { file_.Reserve(size); }
    uint8_t* Room(size_t size) override { return file_.Room(size); }
    void Took(size_t size) override { file_.Took(size); }

private:
    OutputFile& file_;
};

}  // namespace vorlix
