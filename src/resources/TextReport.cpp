#include "resources/TextReport.h"

#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/TextTable.h"

namespace {

struct Signature {
    const char* id;
    const char* kinds;  // one TextArg kind per argument the caller passes
};

// What each caller passes with each text. Capability texts (txt_...Found,
// txt_...NotFound) and txt_SearchGLExtensions take no arguments.
constexpr Signature kSignatures[] = {
    {"txt_CompileScript", "s"},       // script name
    {"txt_ScripttooLong", "si"},      // script name, command limit
    {"txt_SyntaxError", "i"},         // line number, from 0
    {"txt_WrongParams", "i"},         // line number, from 0
    {"txt_FilenotFound", "s"},        // file name
    {"txt_FileNotReadable", "ss"},    // file name, the system's reason
    {"txt_OpenArchive", "s"},         // archive file name
    {"txt_ChecksumError", "s"},       // entry path
    {"txt_LoadSound", "s"},           // music file name
    {"txt_FModError", "s"},           // sound library's reason
    {"txt_ChannelError", "s"},        // sound library's reason
    {"txt_LoadBMP", "s"},
    {"txt_LoadTGA", "s"},
    {"txt_LoadJPG", "s"},
    {"txt_SaveBMP,filename", "s"},
    {"txt_WrongPictureFormat", "s"},  // image name
    {"txt_WrongPictureDepth", "s"},   // image name
    {"txt_WrongTextureSize", "sii"},  // image name, width, height
    {"txt_LoadObject", "s"},          // object path
    {"txt_AddCamera", "si"},          // name, node index
    {"txt_AddConstraint", "iii"},     // type, target node, constrained node
    {"txt_AddGeometrie", "siii"},     // name, node index, vertex count, triangle count
    {"txt_AddInstance", "iii"},       // instance index, geometry index, node index
    {"txt_AddLight", "si"},           // name, node index
    {"txt_AddMaterial", "si"},        // name, layer count
    {"txt_AddSkincluster", "si"},     // name, geometry index
    {"txt_AddTransformNode", "isi"},  // node index, name, parent index
    {"txt_AddUVSet", "is"},           // coordinate count, geometry name
    {"txt_FOB_ChunkError", "s"},      // object path
    {"txt_FOB_Error", "s"},           // object path
    {"txt_MaterialError", "s"},       // material name
    {"txt_UVSetError", "s"},          // geometry name
    {"txt_SearchGLExtensions", ""},
};

bool isCapabilityText(const char* id) {
    size_t n = std::strlen(id);
    auto endsWith = [&](const char* tail) {
        size_t t = std::strlen(tail);
        return n > t && std::strcmp(id + n - t, tail) == 0;
    };
    return std::strncmp(id, "txt_", 4) == 0 && (endsWith("Found") || endsWith("NotFound"));
}

// Parses one conversion at text[i] == '%'. On success sets directive (a
// printf directive of our own making), its kind ('i', 'f', 's' or '%') and the
// length consumed.
bool parseConversion(const char* text, char* directive, size_t directiveCapacity, char* kind, size_t* length) {
    size_t i = 1;
    size_t o = 0;
    directive[o++] = '%';
    auto put = [&](char c) {
        if (o + 2 >= directiveCapacity) return false;
        directive[o++] = c;
        return true;
    };
    while (std::strchr("-+ 0#", text[i]) && text[i]) {
        if (!put(text[i++])) return false;
    }
    for (int digits = 0; text[i] >= '0' && text[i] <= '9'; ++digits) {
        if (digits >= 3 || !put(text[i++])) return false;  // width up to 999
    }
    if (text[i] == '.') {
        if (!put(text[i++])) return false;
        for (int digits = 0; text[i] >= '0' && text[i] <= '9'; ++digits) {
            if (digits >= 2 || !put(text[i++])) return false;  // precision up to 99
        }
    }
    const char c = text[i];
    switch (c) {
        case '%':
            if (o != 1) return false;
            *kind = '%';
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X':
            *kind = 'i';
            if (!put('l') || !put('l')) return false;
            break;
        case 'f': case 'e': case 'g': case 'E': case 'G':
            *kind = 'f';
            break;
        case 's':
            *kind = 's';
            break;
        default:
            return false;
    }
    if (!put(c)) return false;
    directive[o] = 0;
    *length = i + 1;
    return true;
}

// Appends src to out at *fill, never past capacity - 1.
void append(char* out, size_t capacity, size_t* fill, const char* src) {
    while (*src && *fill + 1 < capacity) out[(*fill)++] = *src++;
    out[*fill] = 0;
}

void appendArg(char* out, size_t capacity, size_t* fill, const TextArg& arg) {
    char buffer[64];
    switch (arg.kind) {
        case TextArg::kInt: std::snprintf(buffer, sizeof buffer, "%lld", arg.i); break;
        case TextArg::kFloat: std::snprintf(buffer, sizeof buffer, "%g", arg.f); break;
        case TextArg::kString: append(out, capacity, fill, arg.s); return;
    }
    append(out, capacity, fill, buffer);
}

void writeLiterally(char* out, size_t capacity, const char* text, const TextArg* args, int argCount) {
    size_t fill = 0;
    out[0] = 0;
    append(out, capacity, &fill, text);
    for (int a = 0; a < argCount; ++a) {
        append(out, capacity, &fill, a == 0 ? " [" : ", ");
        appendArg(out, capacity, &fill, args[a]);
        if (a == argCount - 1) append(out, capacity, &fill, "]");
    }
}

}  // namespace

bool conversionKindsOf(const char* text, char* kinds, size_t capacity) {
    size_t n = 0;
    if (capacity == 0) return false;
    kinds[0] = 0;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] != '%') continue;
        char directive[16];
        char kind;
        size_t length;
        if (!parseConversion(text + i, directive, sizeof directive, &kind, &length)) return false;
        i += length - 1;
        if (kind == '%') continue;
        if (n + 1 >= capacity) return false;
        kinds[n++] = kind;
        kinds[n] = 0;
    }
    return true;
}

bool formatText(char* out, size_t capacity, const char* text, const TextArg* args, int argCount) {
    if (capacity == 0) return false;
    if (!text) text = "";
    char kinds[32];
    bool matches = conversionKindsOf(text, kinds, sizeof kinds) &&
                   std::strlen(kinds) == static_cast<size_t>(argCount);
    for (int a = 0; matches && a < argCount; ++a) matches = kinds[a] == args[a].kind;
    if (!matches) {
        writeLiterally(out, capacity, text, args, argCount);
        return false;
    }
    size_t fill = 0;
    out[0] = 0;
    int a = 0;
    for (size_t i = 0; text[i] && fill + 1 < capacity;) {
        if (text[i] != '%') {
            out[fill++] = text[i++];
            out[fill] = 0;
            continue;
        }
        char directive[16];
        char kind;
        size_t length;
        parseConversion(text + i, directive, sizeof directive, &kind, &length);
        i += length;
        char piece[512];
        if (kind == '%') {
            append(out, capacity, &fill, "%");
            continue;
        }
        const TextArg& arg = args[a++];
        switch (kind) {
            case 'i': std::snprintf(piece, sizeof piece, directive, arg.i); break;
            case 'f': std::snprintf(piece, sizeof piece, directive, arg.f); break;
            default: std::snprintf(piece, sizeof piece, directive, arg.s); break;
        }
        append(out, capacity, &fill, piece);
    }
    return true;
}

const char* textSignatureOf(const char* identifier) {
    for (const Signature& s : kSignatures) {
        if (std::strcmp(s.id, identifier) == 0) return s.kinds;
    }
    return isCapabilityText(identifier) ? "" : nullptr;
}

void reportText(Severity severity, const char* id, std::initializer_list<TextArg> args) {
    if (!g_errorLog) return;
    char line[ErrorLog::kMaxLineLength + 1];
    const TextArg* argv = args.begin();
    int argc = static_cast<int>(args.size());
    const char* text = g_textTable ? g_textTable->lookup(id) : nullptr;
    if (text) {
        formatText(line, sizeof line, text, argv, argc);
    } else {
        writeLiterally(line, sizeof line, id, argv, argc);
    }
    g_errorLog->addLine(line, severity);
}
