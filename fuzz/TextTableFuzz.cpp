// Language files and the line reader on arbitrary bytes, then every text
// formatted against every argument shape.
#include <cstddef>
#include <cstdint>

#include "resources/TextReport.h"
#include "resources/TextTable.h"
#include "resources/VirtualFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = VirtualFile::openMemory("fuzz", data, size);
    char line[16];
    while (file->readLine(line, sizeof line)) {
    }
    TextTable table;
    table.loadFromMemory("fuzz", reinterpret_cast<const char*>(data), size);
    char out[256];
    const TextArg shapes[] = {TextArg("name"), TextArg(7), TextArg(1.5)};
    // The input itself as one text, against every argument count.
    char text[300];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(data[i]);
    text[n] = 0;
    for (int count = 0; count <= 3; ++count) formatText(out, sizeof out, text, shapes, count);
    return 0;
}
