/*
 * Fills a span by pointing into a preloaded file's bytes, or by reading the range into the owned
 * vector.
 */
#include "render/FileSpan.h"

#include <algorithm>

#include "resources/VirtualFile.h"

bool FileSpan::load(VirtualFile& file, int64_t offset, int64_t count) {
    // Cleared first, so a refused offset or a failed seek leaves an empty span.
    bytes = nullptr;
    length = 0;
    owned.clear();
    const int64_t fileSize = file.size();
    if (file.isFailed() || offset < 0 || offset > fileSize || count < 0) return false;
    // Offset 90 and count 20 in a 100-byte file give 10 bytes.
    const int64_t take = std::min(count, fileSize - offset);
    if (file.isPreloaded()) {
        bytes = file.bytes() + offset;
        length = static_cast<size_t>(take);
        return true;
    }
    owned.resize(static_cast<size_t>(take));
    if (file.seek(offset, 0) != 0) return false;
    const size_t got = file.read(owned.data(), 1, owned.size());
    owned.resize(got);
    bytes = owned.data();
    length = got;
    return got == static_cast<size_t>(take);
}
