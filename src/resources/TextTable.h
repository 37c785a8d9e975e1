// TextTable: the language texts, keyed by txt_ identifiers. One per process
// (g_textTable), loaded at start-up from the language file before any archive
// is open. Texts are formats for reportText, which checks them against what
// each caller passes. Main thread only.
#pragma once

#include <memory>

class TextTable {
public:
    static constexpr int kMaxLength = 255;  // identifiers and texts

    TextTable();
    ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // Reads the language file (through the Archive when one exists). A file
    // that cannot be read is logged once, with the reason, and leaves the
    // table unloaded: messages are then logged by identifier and arguments,
    // without an error per lookup. Texts whose conversions do not fit what the
    // engine passes are logged once here; they are later printed literally.
    // Returns isLoaded().
    bool load(const char* fileName);
    // The language file changed: reads it again in place (the table stays the
    // one g_textTable points at). A file that cannot be read or holds no text
    // is refused with a log line naming it, and the present texts stay.
    // Returns whether the new texts were taken.
    bool reload(const char* fileName);
    // Parses language-file text held in memory (load's second half).
    void loadFromMemory(const char* name, const char* text, size_t size);

    // The text of identifier; logs the not-found error and returns "" when
    // missing. An unloaded table returns null without a word.
    const char* lookup(const char* identifier) const;
    // Like lookup without the error: null when missing.
    const char* find(const char* identifier) const;
    int entryCount() const { return count; }
    // False until a language file (or text in memory) has been read.
    bool isLoaded() const { return loaded; }
    // Why the language file could not be read (an errno value), 0 otherwise.
    int loadError() const { return loadErrorCode; }

    static int hashOf(const char* identifier);

private:
    struct Entry {
        int hash;
        char identifier[kMaxLength + 1];
        char text[kMaxLength + 1];
    };
    void loadFrom(class VirtualFile& file);
    // The "#define" lines of the file that parse.
    static int countTexts(class VirtualFile& file);

    int count = 0;
    bool loaded = false;
    int loadErrorCode = 0;
    std::unique_ptr<Entry[]> entries;
    char emptyText[kMaxLength + 1] = {};
};

extern TextTable* g_textTable;
