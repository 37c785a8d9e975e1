// Timer: wall-clock milliseconds since construction from the high-resolution
// counter. No start, stop or reset. Main thread.
#pragma once

#include <cstdint>

class Timer {
public:
    Timer();
    // Milliseconds since construction; never decreases.
    long double elapsedMs() const;

private:
    int64_t frequency;
    int64_t startCount;
};
