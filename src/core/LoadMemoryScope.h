// LoadMemoryScope: while one is alive, memory freed by the process stays with
// it for the next allocation instead of going back to the system: large
// blocks come from the heap rather than from mappings of their own, and the
// heap's free top is not trimmed. Loading frees and allocates large arrays
// object after object, and every fresh page costs a fault on first touch,
// which on some machines costs more than filling the page. The first scope
// also grows the heap by a block of address space marked for large pages
// (where the system offers them on request), so a load's first touches fault
// two megabytes at a time. When the last scope ends, the usual limits return
// and the free memory is handed back.
//
// Scopes nest (a count); main thread only. Without glibc it does nothing.
#pragma once

class LoadMemoryScope {
public:
    LoadMemoryScope();
    ~LoadMemoryScope();
    LoadMemoryScope(const LoadMemoryScope&) = delete;
    LoadMemoryScope& operator=(const LoadMemoryScope&) = delete;

    // Scopes alive now.
    static int depth();
    // Whether the process's allocator takes the scope's settings (glibc's
    // does; a sanitizer's replaces it and does not).
    static bool allocatorTakesSettings();
};
