// The install directory lookup: the environment variable HALVORINE_PATH, else
// the first line of $XDG_CONFIG_HOME/halvorine/path (default ~/.config), else
// /etc/halvorine/path. A value longer than 255 characters is ignored.
#pragma once

class InstallDirectory {
public:
    static constexpr int kCapacity = 256;  // bytes, terminator included

    // Fills out (kCapacity bytes) with the install directory, or "" when none
    // is configured or the value does not fit.
    static void read(char* out);
    // Reads the first line of a configuration file into out; false when the
    // file is missing or its line does not fit.
    static bool readFirstLine(const char* path, char* out);
};
