/*
 * Measures elapsed milliseconds from SDL's performance counter, or from its millisecond tick count
 * when no counter frequency is reported.
 */
#include "platform/Timer.h"

#include <SDL.h>

Timer::Timer() {
    frequency = static_cast<int64_t>(SDL_GetPerformanceFrequency());
    // Without a usable counter, fall back on the millisecond tick count.
    if (frequency <= 0) frequency = 0;
    startCount = frequency > 0 ? static_cast<int64_t>(SDL_GetPerformanceCounter())
                               : static_cast<int64_t>(SDL_GetTicks64());
}

long double Timer::elapsedMs() const {
    if (frequency <= 0) return static_cast<long double>(static_cast<int64_t>(SDL_GetTicks64()) - startCount);
    int64_t now = static_cast<int64_t>(SDL_GetPerformanceCounter());
    // Converts counts to milliseconds: 3,000,000 counts at 1,000,000 per second gives 3000 ms.
    return static_cast<long double>(now - startCount) * 1000.0L / static_cast<long double>(frequency);
}
