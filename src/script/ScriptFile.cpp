#include "script/ScriptFile.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/Archive.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"

namespace {

// One more than a line may hold, so that a cut line shows, and the terminator.
constexpr int kLineBuffer = ScriptFile::kMaxLineLength + 2;

bool isLineEnd(char c) { return c == 0 || c == '\n' || c == '\r' || c == ';'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the text the grammar reads from a line: up to the first ';' or
// the end of the string (line feeds and carriage returns never reach here).
int textLength(const char* line) {
    int n = 0;
    while (!isLineEnd(line[n])) ++n;
    return n;
}

int parseBool(const char* token) { return std::strncmp(token, "true", 4) == 0 ? 1 : 0; }

// Hexadecimal after 0x, 0X or $ (at most 8 digits, read as 32 bits, so
// 0xFF000000 is a colour); otherwise decimal, clamped to the int range.
int parseInt(const char* token) {
    const char* p = token;
    if (p[0] == '$' || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        p += p[0] == '$' ? 1 : 2;
        uint32_t value = 0;
        for (int digits = 0; digits < 8 && hexDigitValue(*p) >= 0; ++digits, ++p) {
            value = value << 4 | static_cast<uint32_t>(hexDigitValue(*p));
        }
        return static_cast<int32_t>(value);
    }
    while (isSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) value = limit;  // saturate; further digits keep it there
    }
    return static_cast<int>(negative ? -value : value);
}

// A decimal number: white space, sign, digits with an optional point, an
// optional exponent. Nothing else is a number (no inf, nan or hex floats) and
// the decimal separator is always '.', whatever the locale. Values beyond the
// float range become the largest float of their sign; tiny ones become 0.
float parseFloat(const char* token) {
    const char* p = token;
    while (isSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* start = p;
    // Decimal order of the leading significant digit, to tell an overflow
    // from an underflow when the value is out of range.
    long order = 0;
    bool significant = false;
    int digits = 0;
    for (; isDigit(*p); ++p, ++digits) {
        if (significant) ++order;
        else if (*p != '0') significant = true;
    }
    if (*p == '.') {
        for (++p; isDigit(*p); ++p, ++digits) {
            if (!significant) {
                --order;
                if (*p != '0') significant = true;
            }
        }
    }
    if (digits == 0) return 0.0f;
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        const bool negativeExponent = *e == '-';
        if (*e == '-' || *e == '+') ++e;
        if (isDigit(*e)) {
            long exponent = 0;
            for (; isDigit(*e); ++e) {
                if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
            }
            order += negativeExponent ? -exponent : exponent;
            end = e;
        }
    }
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(start, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) value = order > 0 ? FLT_MAX : 0.0f;
    else if (r.ec != std::errc()) value = 0.0f;
    return negative ? -value : value;
}

// The text between the first double quote at or after start and the next one
// on the line. False when either quote is missing or the text is too long.
bool parseString(const char* start, char* out) {
    const char* p = start;
    while (!isLineEnd(*p) && *p != '"') ++p;
    if (*p != '"') return false;
    const char* text = ++p;
    while (!isLineEnd(*p) && *p != '"') ++p;
    if (*p != '"') return false;
    const size_t length = static_cast<size_t>(p - text);
    if (length > static_cast<size_t>(ScriptCommand::kMaxStringLength)) return false;
    std::memcpy(out, text, length);
    out[length] = 0;
    return true;
}

}  // namespace

ScriptFile::ScriptFile() = default;
ScriptFile::~ScriptFile() = default;

void ScriptFile::reserve(int count) {
    if (count < 0) count = 0;
    definitions.reset(new CommandDefinition[static_cast<size_t>(count)]);
    defCapacity = count;
    defCount = 0;
}

int ScriptFile::registerCommand(const char* name, std::initializer_list<int> parameterTypes) {
    const char* shown = name ? name : "(null)";
    if (defCount >= defCapacity) {
        logError(g_errorLog, "Script command table full (%d reserved): %.64s not registered", defCapacity, shown);
        return -1;
    }
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (nameLength == 0 || nameLength > static_cast<size_t>(CommandDefinition::kMaxNameLength)) {
        logError(g_errorLog, "Script command name empty or longer than %d characters: %.64s",
                 CommandDefinition::kMaxNameLength, shown);
        return -1;
    }
    if (parameterTypes.size() > static_cast<size_t>(CommandDefinition::kMaxParameters)) {
        logError(g_errorLog, "Script command %s has more than %d parameters", name,
                 CommandDefinition::kMaxParameters);
        return -1;
    }
    for (int type : parameterTypes) {
        if (type < kParamBool || type > kParamString) {
            logError(g_errorLog, "Script command %s has an unknown parameter type %d", name, type);
            return -1;
        }
    }
    CommandDefinition& d = definitions[static_cast<size_t>(defCount)];
    std::memcpy(d.name, name, nameLength + 1);
    d.parameterCount = static_cast<int>(parameterTypes.size());
    int i = 0;
    for (int type : parameterTypes) d.parameterTypes[i++] = type;
    return defCount++;
}

bool ScriptFile::compile(const char* fileName, int limit) {
    cmdCount = 0;
    cursor = 0;
    reportMessage("txt_CompileScript", fileName);
    std::unique_ptr<VirtualFile> file = openResourceFile(fileName);
    if (!file || file->isFailed()) return false;
    return compileFrom(*file, limit);
}

bool ScriptFile::compileFrom(VirtualFile& file, int limit) {
    cmdCount = 0;
    cursor = 0;
    if (file.isFailed()) return false;
    if (limit < 0) limit = 0;
    // Room for the limit and one more: the line that would pass the limit is
    // parsed there before it is refused. Kept for a later compile that fits.
    if (limit + 1 > cmdCapacity) {
        commands.reset(new ScriptCommand[static_cast<size_t>(limit) + 1]);
        cmdCapacity = limit + 1;
    }

    char line[kLineBuffer];
    char rest[kLineBuffer];
    for (int lineNumber = 0;; ++lineNumber) {
        // readLine writes the last byte only when it cuts a line at capacity - 1.
        line[kLineBuffer - 1] = 1;
        if (!file.readLine(line, kLineBuffer)) break;
        if (line[kLineBuffer - 1] == 0) {
            // The physical line is longer than a read: drop its remainder, so
            // the next read starts on the next physical line.
            do {
                rest[kLineBuffer - 1] = 1;
            } while (file.readLine(rest, kLineBuffer) && rest[kLineBuffer - 1] == 0);
            if (textLength(line) > kMaxLineLength) {
                reportError("txt_WrongParams", lineNumber);
                return false;
            }
        }
        ScriptCommand& command = commands[static_cast<size_t>(cmdCount)];
        switch (parseLine(line, command)) {
            case LineResult::kNothing:
                break;
            case LineResult::kSyntaxError:
                reportError("txt_SyntaxError", lineNumber);
                return false;
            case LineResult::kWrongParams:
                reportError("txt_WrongParams", lineNumber);
                return false;
            case LineResult::kCommand:
                command.line = lineNumber;
                if (cmdCount == limit) {
                    reportError("txt_ScripttooLong", file.name(), limit);
                    return false;
                }
                ++cmdCount;
                break;
        }
    }
    return true;
}

int ScriptFile::findDefinition(const char* name, int length) const {
    for (int i = 0; i < defCount; ++i) {
        const char* candidate = definitions[static_cast<size_t>(i)].name;
        if (std::strncmp(candidate, name, static_cast<size_t>(length)) == 0 && candidate[length] == 0) return i;
    }
    return -1;
}

ScriptFile::LineResult ScriptFile::parseLine(const char* line, ScriptCommand& command) const {
    const char* p = line;
    while (isBlank(*p)) ++p;
    const char* name = p;
    while (!isLineEnd(*p) && !isBlank(*p) && *p != '(') ++p;
    if (isLineEnd(*p)) return LineResult::kNothing;  // a lone word such as [Engine]
    const int id = findDefinition(name, static_cast<int>(p - name));
    if (id < 0) return LineResult::kSyntaxError;
    while (!isLineEnd(*p) && *p != '(') ++p;
    if (isLineEnd(*p) || isLineEnd(p[1])) return LineResult::kNothing;
    ++p;

    const CommandDefinition& definition = definitions[static_cast<size_t>(id)];
    command.commandId = id;
    command.parameterCount = 0;
    for (int i = 0; i < definition.parameterCount; ++i) {
        if (!p) return LineResult::kWrongParams;  // the last token ended the line
        while (isBlank(*p) || *p == ',' || *p == '(') ++p;
        if (isLineEnd(*p)) return LineResult::kWrongParams;
        const char* tokenEnd = p;
        while (!isLineEnd(*tokenEnd) && *tokenEnd != ',') ++tokenEnd;

        ScriptCommand::Parameter& slot = command.parameters[i];
        slot.type = definition.parameterTypes[i];
        slot.boolValue = 0;
        slot.intValue = 0;
        slot.floatValue = 0.0f;
        slot.stringValue[0] = 0;
        switch (slot.type) {
            case kParamBool: slot.boolValue = parseBool(p); break;
            case kParamInt: slot.intValue = parseInt(p); break;
            case kParamFloat: slot.floatValue = parseFloat(p); break;
            default:
                if (!parseString(p, slot.stringValue)) return LineResult::kWrongParams;
                break;
        }
        command.parameterCount = i + 1;
        p = *tokenEnd == ',' ? tokenEnd + 1 : nullptr;
    }
    return LineResult::kCommand;
}

int ScriptFile::countOf(int commandId) const {
    int n = 0;
    for (int i = 0; i < cmdCount; ++i) n += commands[static_cast<size_t>(i)].commandId == commandId;
    return n;
}

const ScriptCommand* ScriptFile::next() {
    if (cursor >= cmdCount) return nullptr;
    return &commands[static_cast<size_t>(cursor++)];
}
