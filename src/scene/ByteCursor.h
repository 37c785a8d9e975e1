// ByteCursor: bounds-checked little-endian reading over a byte span, the
// object loader's only way into file bytes. Every read checks the bytes left
// and fails (returning false, reading nothing) past the end.
#pragma once

#include <cstdint>
#include <cstring>

#include "motion/Vector3.h"

class ByteCursor {
public:
    static constexpr int kNameBytes = 128;  // a name field: at most 127 characters and a zero

    ByteCursor(const uint8_t* data, size_t size) : begin(data), size(size) {}

    size_t remaining() const { return size - offset; }
    size_t position() const { return offset; }

    bool readBytes(void* out, size_t n);
    bool readI32(int32_t& v) { return readBytes(&v, 4); }  // the engine runs little-endian
    bool readF32(float& v) { return readBytes(&v, 4); }
    bool readVec3(Vector3& v) { return readF32(v.x) && readF32(v.y) && readF32(v.z); }
    // Bytes up to and including a zero, at most 128; 128 bytes without a zero
    // end the name at 127 characters.
    bool readName(char (&out)[kNameBytes]);
    // Whether count records of at least minBytes each can still follow:
    // count >= 0 and count x minBytes <= bytes left (64-bit arithmetic).
    bool canHold(int32_t count, int64_t minBytes) const {
        return count >= 0 && static_cast<int64_t>(count) * minBytes <= static_cast<int64_t>(remaining());
    }

private:
    const uint8_t* begin;
    size_t size;
    size_t offset = 0;
};

// ---------------------------------------------------------------------------

inline bool ByteCursor::readBytes(void* out, size_t n) {
    if (n > remaining()) return false;
    std::memcpy(out, begin + offset, n);
    offset += n;
    return true;
}

inline bool ByteCursor::readName(char (&out)[kNameBytes]) {
    const size_t limit = remaining() < size_t(kNameBytes) ? remaining() : size_t(kNameBytes);
    const void* zero = std::memchr(begin + offset, 0, limit);
    if (zero) {
        const size_t length = static_cast<const uint8_t*>(zero) - (begin + offset);
        std::memcpy(out, begin + offset, length + 1);
        offset += length + 1;
        return true;
    }
    if (limit < size_t(kNameBytes)) return false;  // the data ends inside the name
    std::memcpy(out, begin + offset, kNameBytes - 1);
    out[kNameBytes - 1] = 0;
    offset += kNameBytes;
    return true;
}
