// FAN container reader. The container is searched from its first byte for the
// marker "FANI"; a 16-byte header follows it (marker, frame count, frame rate,
// image type of all frames), then one 32-bit absolute file offset per frame.
// Bytes before the marker are not interpreted. Each frame is a complete image
// of the header's type at its offset, read by that type's reader.
#include <cstring>

#include "render/FileSpan.h"
#include "render/PictureReader.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

constexpr char kMarker[4] = {'F', 'A', 'N', 'I'};
constexpr int kHeaderSize = 16;
constexpr int64_t kSearchChunk = 65536;

// Absolute offset of the first marker, or -1.
int64_t findMarker(VirtualFile& file) {
    const int64_t size = file.size();
    for (int64_t at = 0; at + 4 <= size; at += kSearchChunk) {
        // Chunks overlap by three bytes so a marker across a boundary is found.
        FileSpan chunk;
        if (!chunk.load(file, at, kSearchChunk + 3)) return -1;
        const uint8_t* begin = chunk.data();
        const uint8_t* end = begin + chunk.size();
        for (const uint8_t* p = begin; end - p >= 4;) {
            p = static_cast<const uint8_t*>(std::memchr(p, kMarker[0], static_cast<size_t>(end - p - 3)));
            if (!p) break;
            if (std::memcmp(p, kMarker, 4) == 0) return at + (p - begin);
            ++p;
        }
    }
    return -1;
}

int32_t asInt(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

bool readAnimationHeader(VirtualFile& file, AnimationInfo& info) {
    info = AnimationInfo();
    const int64_t marker = findMarker(file);
    FileSpan head;
    if (marker < 0 || !head.load(file, marker, kHeaderSize) || head.size() != kHeaderSize) {
        reportError("txt_WrongPictureFormat", file.name());
        return false;
    }
    const int32_t count = asInt(head.le32(4));
    const int32_t type = asInt(head.le32(12));
    const int64_t table = marker + kHeaderSize;
    if (count < 1 || count > AnimationInfo::kMaxFrames || type < 1 || type > 3 ||
        table + int64_t(count) * 4 > file.size()) {
        reportError("txt_WrongPictureFormat", file.name());
        return false;
    }
    info.frameCount = count;
    info.frameRate = asInt(head.le32(8));
    info.imageType = type;
    info.tableOffset = table;
    return true;
}

Picture readAnimationFrame(VirtualFile& file, const AnimationInfo& info, int frame, int rgbaOrder, int maxSide) {
    FileSpan entry;
    if (frame < 0 || frame >= info.frameCount || !entry.load(file, info.tableOffset + int64_t(frame) * 4, 4) ||
        entry.size() != 4) {
        reportError("txt_WrongPictureFormat", file.name());
        return Picture();
    }
    const int32_t offset = asInt(entry.le32(0));
    if (offset < 0 || offset >= file.size() || file.seek(offset, 0) != 0) {
        reportError("txt_WrongPictureFormat", file.name());
        return Picture();
    }
    return readPictureOfType(file, info.imageType, rgbaOrder, maxSide);
}
