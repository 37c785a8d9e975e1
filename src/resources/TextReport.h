// Messages built from language texts. A text from the language file is a
// printf-style format the engine does not control, so it is never handed to
// printf: formatText accepts only %s %d %i %u %x %X %f %e %g %% (with flags,
// width and precision) and checks each conversion against the argument the
// caller passes. A text that does not match is logged literally with the
// arguments appended, so a bad language file can garble a message but never
// corrupt memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/ErrorLog.h"

class TextArg {
public:
    enum Kind : char { kInt = 'i', kFloat = 'f', kString = 's' };

    TextArg(int v) : kind(kInt), i(v) {}
    TextArg(unsigned v) : kind(kInt), i(v) {}
    TextArg(long v) : kind(kInt), i(v) {}
    TextArg(long long v) : kind(kInt), i(v) {}
    TextArg(unsigned long v) : kind(kInt), i(static_cast<long long>(v)) {}
    TextArg(double v) : kind(kFloat), f(v) {}
    TextArg(const char* v) : kind(kString), s(v ? v : "(null)") {}

    Kind kind;
    union {
        long long i;
        double f;
        const char* s;
    };
};

// Expands text with args into out (always terminated, cut at capacity - 1).
// Returns false, after writing the text literally with the arguments appended,
// when the text's conversions do not match the arguments.
bool formatText(char* out, size_t capacity, const char* text, const TextArg* args, int argCount);

// The argument kinds a text's conversions ask for ("s", "is", "" ...), or false
// when the text holds a conversion formatText does not accept.
bool conversionKindsOf(const char* text, char* kinds, size_t capacity);

// The argument kinds each engine caller passes for an identifier, or null for
// an identifier the engine does not know.
const char* textSignatureOf(const char* identifier);

// Looks id up in the process-wide TextTable and logs it with args at the
// given severity. Without a table, or with one whose file could not be
// read, the identifier itself is logged, followed by the arguments.
void reportText(Severity severity, const char* id, std::initializer_list<TextArg> args);

template <class... A>
void reportMessage(const char* id, const A&... a) { reportText(Severity::kMessage, id, {TextArg(a)...}); }
template <class... A>
void reportSuccess(const char* id, const A&... a) { reportText(Severity::kSuccess, id, {TextArg(a)...}); }
template <class... A>
void reportWarning(const char* id, const A&... a) { reportText(Severity::kWarning, id, {TextArg(a)...}); }
template <class... A>
void reportError(const char* id, const A&... a) { reportText(Severity::kError, id, {TextArg(a)...}); }
