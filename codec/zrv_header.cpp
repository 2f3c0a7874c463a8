/*
 * Converts between the 14 header bytes and a ZrvHeader, one field at a time at fixed offsets, so
 * the struct's own layout never matters to the file.
 */
#include "codec/zrv_header.h"

#include "codec/byte_order.h"

namespace vorlix {

bool ParseZrvHeader(const uint8_t* bytes, size_t size, ZrvHeader* header, CodecError* why) {
    // Size is tested first so that IsZrvMagic never reads beyond the bytes given. With the magic
    // present, 2 to 13 bytes pass here and fail below.
    if (size < sizeof kZrvMagic || !IsZrvMagic(bytes)) return Fail(why, CodecError::NotZrv);
    if (size < kZrvHeaderBytes) return Fail(why, CodecError::Truncated);
    header->runCount = GetU32(bytes + kZrvRunCountAt);
    header->width = GetU16(bytes + 6);
    header->height = GetU16(bytes + 8);
    header->reserved = GetU16(bytes + 10);
    header->flags = GetU16(bytes + 12);
    return true;
}

void PutZrvHeader(uint8_t* out, const ZrvHeader& header) {
    out[0] = kZrvMagic[0];
    out[1] = kZrvMagic[1];
    PutU32(out + kZrvRunCountAt, header.runCount);
    PutU16(out + 6, header.width);
    PutU16(out + 8, header.height);
    PutU16(out + 10, header.reserved);
    PutU16(out + 12, header.flags);
}

}  // namespace vorlix
