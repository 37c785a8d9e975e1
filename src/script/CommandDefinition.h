// CommandDefinition: one command a ScriptFile accepts, as its user registers
// it: the exact, case-sensitive name and the typed parameter list. The
// definition's index in its ScriptFile is the command id.
#pragma once

// Parameter type codes, in definitions and in compiled parameter slots.
enum ParameterType : int {
    kParamBool = 0,    // 1 when the value begins with "true", else 0
    kParamInt = 1,     // decimal, or hexadecimal after 0x, 0X or $
    kParamFloat = 2,   // decimal floating point
    kParamString = 3,  // the text between two double quotes
};

struct CommandDefinition {
    static constexpr int kMaxNameLength = 255;
    static constexpr int kMaxParameters = 32;

    char name[kMaxNameLength + 1];
    int parameterCount;
    int parameterTypes[kMaxParameters];  // ParameterType codes
};
