/*
 * Builds archive images for tests: the data area comes first, then one directory record per entry
 * in the order entries were added, then a 32-bit trailer. Links between entries are kept as entry
 * numbers and become byte distances only when build runs, unless setRawLinks supplies the 16-bit
 * values to write as they are. compressedEntry makes the stored bytes of a compressed file, which
 * addStoredFile can place in the data area. build only reads state, so it can be called any number
 * of times.
 */
#include "support/ArchiveBytes.h"

#include "resources/ArchiveDecoder.h"

namespace {

// Little-endian; only the low 16 bits of v are written, so a negative distance comes out as its
// two's complement.
void put16(std::string* out, int v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The offset counts from the start of the data area, which build writes at byte 0, so it is also
// the offset in the finished file.
int32_t ArchiveBytes::addData(const std::string& bytes) {
    const int32_t offset = static_cast<int32_t>(data.size());
    data += bytes;
    return offset;
}

int ArchiveBytes::addDirectory(const std::string& name) {
    // Directories have kind 0 and zero for the compressed flag, offset and size; none of these is
    // written for kind 0.
    entries.push_back(Entry{0, 0, 0, 0, name});
    return static_cast<int>(entries.size()) - 1;
}

int ArchiveBytes::addFile(const std::string& name, int32_t offset, int32_t size, uint8_t compressed) {
    entries.push_back(Entry{1, compressed, offset, size, name});
    return static_cast<int>(entries.size()) - 1;
}

int ArchiveBytes::addStoredFile(const std::string& name, const std::string& stored, uint8_t compressed) {
    const int32_t offset = addData(stored);
    return addFile(name, offset, static_cast<int32_t>(stored.size()), compressed);
}

// Entry numbers index entries directly; a link left at -1 is written as distance 0.
void ArchiveBytes::linkChild(int entry, int child) { entries[static_cast<size_t>(entry)].child = child; }
void ArchiveBytes::linkNext(int entry, int next) { entries[static_cast<size_t>(entry)].next = next; }

void ArchiveBytes::setRawLinks(int entry, int16_t childLink, int16_t nextLink) {
    Entry& e = entries[static_cast<size_t>(entry)];
    e.hasRawLinks = true;
    e.rawChild = childLink;
    e.rawNext = nextLink;
}

void ArchiveBytes::setKind(int entry, uint8_t kind) { entries[static_cast<size_t>(entry)].kind = kind; }
void ArchiveBytes::dropTerminator(int entry) { entries[static_cast<size_t>(entry)].terminated = false; }

// Two 16-bit links and the kind byte make 5; a file record adds the compressed byte and two 32-bit
// fields, 9 more. A terminated file named "ab" takes 5 + 9 + 2 + 1 = 17 bytes.
size_t ArchiveBytes::sizeOf(const Entry& e) const {
    return 5 + (e.kind == 1 ? 9 : 0) + e.name.size() + (e.terminated ? 1 : 0);
}

std::string ArchiveBytes::build() const { return build(directoryOffset()); }

std::string ArchiveBytes::build(int32_t trailer) const {
    // First pass: each entry's position within the directory, needed before any link distance can
    // be written.
    std::vector<long> at;
    long position = 0;
    for (const Entry& e : entries) {
        at.push_back(position);
        position += static_cast<long>(sizeOf(e));
    }
    std::string out = data;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Distances are measured from the start of this entry's record and can be negative for
        // backward links. With entry 0 taking 17 bytes, a next link from 0 to 1 is written as 17.
        auto distance = [&](int target) {
            return target < 0 ? 0 : static_cast<int>(at[static_cast<size_t>(target)] - at[i]);
        };
        put16(&out, e.hasRawLinks ? e.rawChild : distance(e.child));
        put16(&out, e.hasRawLinks ? e.rawNext : distance(e.next));
        out.push_back(static_cast<char>(e.kind));
        if (e.kind == 1) {
            out.push_back(static_cast<char>(e.compressed));
            put32(&out, static_cast<uint32_t>(e.offset));
            put32(&out, static_cast<uint32_t>(e.size));
        }
        out += e.name;
        if (e.terminated) out.push_back(0);
    }
    // By default the trailer is the data size, which is where the directory begins.
    put32(&out, static_cast<uint32_t>(trailer));
    return out;
}

uint32_t ArchiveBytes::checksumOf(const std::string& bytes) {
    return ArchiveDecoder::checksumOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ArchiveBytes::compressedEntry(uint8_t stages, uint32_t bufferSize, const std::string& payload,
                                          const std::string& decoded) {
    // Checksums come from ArchiveDecoder::checksumOf, so fixtures use the same sum the decoder
    // computes.
    return compressedEntry(stages, bufferSize, payload, checksumOf(decoded), checksumOf(payload));
}

std::string ArchiveBytes::compressedEntry(uint8_t stages, uint32_t bufferSize, const std::string& payload,
                                          uint32_t dataChecksum, uint32_t storedChecksum) {
    // Header: payload size, buffer size, the two checksums, the stages byte and three zero bytes,
    // 20 bytes in all before the payload.
    std::string out;
    put32(&out, static_cast<uint32_t>(payload.size()));
    put32(&out, bufferSize);
    put32(&out, dataChecksum);
    put32(&out, storedChecksum);
    out.push_back(static_cast<char>(stages));
    out.append(3, '\0');
    return out + payload;
}
