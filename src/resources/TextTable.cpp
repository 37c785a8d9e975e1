/*
 * Holds the language texts as a flat array of entries parsed from "#define identifier text" lines.
 * load and reload open the file from the archive when it holds the file, and from disk otherwise,
 * then hand it to loadFrom. loadFrom counts the lines that parse, allocates exactly that many
 * entries, and rereads from the start. It then warns once for each known identifier whose
 * conversions differ from what its caller passes. find scans the array, comparing hashOf values
 * before strings, and lookup adds the not-found error once a file has been loaded.
 */
#include "resources/TextTable.h"

#include <cerrno>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/Archive.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

TextTable* g_textTable = nullptr;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a "#define identifier text" line. Returns false for lines the
// language file format skips.
bool parseLine(const char* line, const char** id, size_t* idLength, const char** text) {
    // The line must start with "#define" and a blank; the identifier is the next run of
    // non-blanks, and a line that ends right after it is skipped.
    if (std::strncmp(line, "#define", 7) != 0 || !isBlank(line[7])) return false;
    const char* p = line + 7;
    while (isBlank(*p)) ++p;
    const char* start = p;
    while (*p && !isBlank(*p)) ++p;
    if (p == start || !*p) return false;
    *id = start;
    *idLength = static_cast<size_t>(p - start);
    while (isBlank(*p)) ++p;
    *text = p;
    // Text shorter than three characters is skipped, so "#define txt_A ab" is not counted.
    return std::strlen(p) >= 3;
}

}  // namespace

TextTable::TextTable() = default;
TextTable::~TextTable() = default;

int TextTable::hashOf(const char* identifier) {
    uint32_t sum = 0;  // wraps like the 32-bit int of the format
    for (uint32_t i = 0; identifier[i]; ++i) {
        // Position-weighted sum of the signed bytes, in which the first character has weight 0.
        // Example: "ab" gives 0*97 + 1*98 = 98. Collisions do no harm, because find still compares
        // the strings.
        sum += i * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(identifier[i])));
    }
    return static_cast<int>(sum);
}

bool TextTable::load(const char* fileName) {
    // A file the archive does not hold comes from disk; its failure is said
    // once, below, in plain words.
    const bool inArchive = g_archive && g_archive->findEntry(fileName, nullptr);
    std::unique_ptr<VirtualFile> file =
        inArchive ? g_archive->openFile(fileName) : VirtualFile::openDiskQuietly(fileName, true);
    if (!file || file->isFailed()) {
        // A file object can fail without an errno, so EIO keeps the stored reason nonzero; loaded
        // keeps its earlier value.
        loadErrorCode = file && file->openError() ? file->openError() : EIO;
        logError(g_errorLog, "The language file %s cannot be read (%s); messages are logged by identifier and arguments",
                 fileName, inArchive ? "damaged in the archive" : std::strerror(loadErrorCode));
        return false;
    }
    loadFrom(*file);
    return true;
}

bool TextTable::reload(const char* fileName) {
    const bool inArchive = g_archive && g_archive->findEntry(fileName, nullptr);
    std::unique_ptr<VirtualFile> file =
        inArchive ? g_archive->openFile(fileName) : VirtualFile::openDiskQuietly(fileName, true);
    if (!file || file->isFailed()) {
        const int reason = file && file->openError() ? file->openError() : EIO;
        logError(g_errorLog, "The language file %s cannot be read (%s); the previous texts stay", fileName,
                 inArchive ? "damaged in the archive" : std::strerror(reason));
        return false;
    }
    // An empty file is most likely one being written: the texts stay.
    if (countTexts(*file) == 0) {
        logError(g_errorLog, "The language file %s holds no texts; the previous texts stay", fileName);
        return false;
    }
    // countTexts read to the end, so the file is rewound before loadFrom's own passes.
    file->seek(0, 0);
    loadFrom(*file);
    logMessage(g_errorLog, "%d language texts reloaded from %s", count, fileName);
    return true;
}

int TextTable::countTexts(VirtualFile& file) {
    char line[kMaxLength + 1];
    const char* id;
    size_t idLength;
    const char* text;
    int valid = 0;
    // Lines longer than kMaxLength come back in pieces, and a piece counts only if it parses on
    // its own; every identifier taken is therefore at most kMaxLength long and fits its field.
    while (file.readLine(line, sizeof line)) {
        if (parseLine(line, &id, &idLength, &text)) ++valid;
    }
    return valid;
}

void TextTable::loadFromMemory(const char* name, const char* text, size_t size) {
    std::unique_ptr<VirtualFile> file = VirtualFile::openMemory(name, text, size);
    loadFrom(*file);
}

void TextTable::loadFrom(VirtualFile& file) {
    loaded = true;
    loadErrorCode = 0;
    char line[kMaxLength + 1];
    const char* id;
    size_t idLength;
    const char* text;

    const int valid = countTexts(file);
    entries.reset(new Entry[static_cast<size_t>(valid)]);
    count = 0;
    file.seek(0, 0);
    // count < valid keeps the second pass inside the array even if it meets more parsing lines
    // than the first pass counted.
    while (count < valid && file.readLine(line, sizeof line)) {
        if (!parseLine(line, &id, &idLength, &text)) continue;
        Entry& e = entries[static_cast<size_t>(count++)];
        std::memcpy(e.identifier, id, idLength);
        e.identifier[idLength] = 0;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        e.hash = hashOf(e.identifier);
    }

    // A text that asks for other arguments than its caller passes would be
    // printed literally every time; say so once, now.
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[static_cast<size_t>(i)];
        const char* signature = textSignatureOf(e.identifier);
        // find returns the first entry with this identifier, so later duplicates, which lookups
        // never reach, are not checked.
        if (!signature || find(e.identifier) != e.text) continue;
        char kinds[32];
        if (!conversionKindsOf(e.text, kinds, sizeof kinds) || std::strcmp(kinds, signature) != 0) {
            logWarning(g_errorLog, "Text %s does not fit its arguments (%s); it is shown literally",
                       e.identifier, signature[0] ? signature : "none");
        }
    }
}

const char* TextTable::find(const char* identifier) const {
    const int hash = hashOf(identifier);
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[static_cast<size_t>(i)];
        if (e.hash == hash && std::strcmp(e.identifier, identifier) == 0) return e.text;
    }
    return nullptr;
}

const char* TextTable::lookup(const char* identifier) const {
    if (const char* text = find(identifier)) return text;
    // Before any file has been read, null lets reportText log the identifier literally, without
    // this error.
    if (!loaded) return nullptr;
    logError(g_errorLog, "Error: Text \"%s\" not found!!!", identifier);
    return emptyText;
}
