// StateDirectory: the user's own folder for what the engine writes when its
// install directory cannot be written (a system-wide install):
// $XDG_STATE_HOME/halvorine, else ~/.local/state/halvorine. Also the one
// "mkdir -p" of the engine. Main thread.
#pragma once

class StateDirectory {
public:
    static constexpr int kCapacity = 1024;  // bytes, terminator included
    static constexpr const char* kName = "halvorine";

    // The folder's path into out (kCapacity bytes). XDG_STATE_HOME counts only
    // when it is an absolute path; false when neither it nor HOME is usable
    // or the path does not fit.
    static bool path(char* out);
    // Makes dir and every missing parent, as mkdir -p does (mode 0755 less the
    // umask). True when dir is a directory afterwards; else false with *error
    // set to the system's reason.
    static bool makeDirectories(const char* dir, int* error);
};
