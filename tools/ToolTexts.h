// The language texts halvorine-tool prints its messages with, so a user reads
// sentences rather than txt_ identifiers. They come from the language file of
// the working directory's tree, as the engine reads it, else from that file
// inside the archive there, else from the copy built into the tool.
#pragma once

class TextTable;

enum class ToolTextSource { kTree, kArchive, kBuiltIn };

// Fills table from the first source that holds the language file.
ToolTextSource loadToolTexts(TextTable* table);

// The language file as it was when the tool was built.
const char* builtInLanguageText();
