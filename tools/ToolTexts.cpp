/*
 * Fills the tool's text table from the first of three sources: the language file in the working
 * directory's tree, the same file inside the archive in the working directory, or the copy
 * compiled into the tool. A source counts only when the table then holds at least one entry, so an
 * empty or unreadable file falls through to the next one. The caller learns which source was used
 * from the returned ToolTextSource.
 */
#include "tools/ToolTexts.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "resources/Archive.h"
#include "resources/TextTable.h"
#include "resources/VirtualFile.h"

extern const char kBuiltInLanguageText[];  // generated from the language file at build time

namespace {

constexpr const char* kLanguageFile = "data/languages/language_eng.txt";
constexpr const char* kArchiveFile = "00101010.far";

bool exists(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0;
}

// The language file from the archive, when the archive opens and holds it.
bool loadFromArchive(TextTable* table) {
    if (!exists(kArchiveFile)) return false;
    Archive archive;
    if (!archive.openArchive(kArchiveFile) || !archive.findEntry(kLanguageFile, nullptr)) return false;
    std::unique_ptr<VirtualFile> file = archive.openFile(kLanguageFile);
    if (!file || file->isFailed()) return false;
    std::vector<char> text(static_cast<size_t>(file->size()));
    // A short read rejects the archive copy instead of loading a cut-off file.
    if (file->read(text.data(), 1, text.size()) != text.size()) return false;
    table->loadFromMemory(kLanguageFile, text.data(), text.size());
    return true;
}

}  // namespace

const char* builtInLanguageText() { return kBuiltInLanguageText; }

ToolTextSource loadToolTexts(TextTable* table) {
    if (exists(kLanguageFile)) {
        table->load(kLanguageFile);
        if (table->entryCount() > 0) return ToolTextSource::kTree;
    }
    if (loadFromArchive(table) && table->entryCount() > 0) return ToolTextSource::kArchive;
    // The built-in text ends the chain, so the table is filled whatever the working directory
    // holds.
    table->loadFromMemory(kLanguageFile, kBuiltInLanguageText, std::strlen(kBuiltInLanguageText));
    return ToolTextSource::kBuiltIn;
}
