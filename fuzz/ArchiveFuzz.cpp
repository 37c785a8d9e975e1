// Arbitrary bytes as an archive file: the directory is read and every file
// it lists is looked up and opened (only paths the archive holds, so nothing
// is read from disk), each stored entry once even when a shared subtree
// lists it under several paths. The same bytes also go through the entry decoder and,
// with the first byte choosing, through one decoding stage on its own: the
// stored checksum would otherwise keep almost every input out of the stages.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resources/Archive.h"
#include "resources/ArchiveDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Archive archive;
    if (archive.addArchive(VirtualFile::openMemory("fuzz.far", data, size))) {
        std::vector<std::string> paths;
        std::set<std::pair<int32_t, int32_t>> seen;  // data offset, stored size
        archive.forEachFile(0, [&](const std::string& path, const Archive::Node& node) {
            if (seen.insert({node.dataOffset, node.storedSize}).second) paths.push_back(path);
        });
        for (const std::string& path : paths) {
            if (archive.findEntry(path.c_str(), nullptr)) archive.openFile(path.c_str());
        }
    }
    ArchiveDecoder decoder;
    decoder.decodeEntry(data, size);
    if (size > 0) {
        std::vector<uint8_t> out;
        decoder.decodeStage(1 + data[0] % 3, data + 1, size - 1, 1 << 20, &out);
    }
    return 0;
}
