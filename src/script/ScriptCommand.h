// ScriptCommand: one compiled script line, owned by its ScriptFile. The
// parameter slots follow the command's definition; only slots below
// parameterCount are filled, and of each slot only the field of its type
// means anything (the others are 0 or empty).
#pragma once

#include "script/CommandDefinition.h"

struct ScriptCommand {
    static constexpr int kMaxStringLength = 255;

    struct Parameter {
        int type;       // ParameterType code
        int boolValue;  // 0 or 1
        int intValue;
        float floatValue;
        char stringValue[kMaxStringLength + 1];
    };

    int commandId;       // index of the CommandDefinition
    int line;            // the line it came from, counted from 0
    int parameterCount;  // slots filled
    Parameter parameters[CommandDefinition::kMaxParameters];
};
