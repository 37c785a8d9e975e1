// FileSpan: a run of bytes of an open VirtualFile, for readers that parse
// bytes. A memory file lends its bytes without a copy; a streamed file is read
// into a buffer the span owns. The span is clipped to the end of the file.
// Lives as long as the reader that made it; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VirtualFile;

class FileSpan {
public:
    // Makes the span [offset, offset + count) of file, clipped to its end.
    // Returns false (an empty span) when offset lies outside the file or a
    // streamed read fails. Moves a streamed file's position.
    bool load(VirtualFile& file, int64_t offset, int64_t count);

    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

    uint8_t u8(size_t at) const { return bytes[at]; }
    uint16_t le16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    uint32_t le32(size_t at) const {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }

private:
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::vector<uint8_t> owned;
};
