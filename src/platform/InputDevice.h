// InputDevice: keyboard and mouse state for the main loops, the setup menu and
// the spectator camera. Two polling threads sample the platform layer's
// virtual-key table (every 20 ms) and virtual cursor (every 10 ms) while the
// device is active; the main thread reads the results whenever it likes: the
// keys held at the last poll, a queue of key presses with optional
// auto-repeat, and a virtual mouse position that sums relative motion while
// the cursor stays pinned to the screen centre.
//
// Start-up creates one per window and deletes it before the window. All
// public calls except the two polls are for the main thread. One lock guards
// the key lists and the mouse state; the flags and settings are atomics read
// by the threads at their next poll. stop() (also run by the destructor)
// returns after both threads have left their loops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class InputDevice {
public:
    static constexpr int kKeyListCapacity = 16;
    static constexpr uint8_t kNoKey = 255;       // an empty place in a key list
    static constexpr int kKeyboardPeriodMs = 20;
    static constexpr int kMousePeriodMs = 10;
    static constexpr int kMaxRepeatRate = 50;    // repeats per second (one per keyboard poll)

    // kManual starts no threads: the owner calls pollKeyboard and pollMouse
    // (tests drive the polls step by step this way).
    enum class Polling { kThreads, kManual };

    struct MousePoint {
        float x;
        float y;
    };

    InputDevice(int width, int height, Polling polling = Polling::kThreads);
    ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Ends both polling threads and waits for them; safe to call twice.
    void stop();
    // The threads poll only while active (the main loops pass the window's flag).
    void setActive(bool flag) { active = flag; }
    void setMouseMode(float sensitivity, bool smoothing, bool yDown, bool clampToScreen);
    // rate is clamped into 1..kMaxRepeatRate.
    void setKeyRepeat(bool enabled, int rate, int delayMs);

    // Whether code is among the keys down at the last keyboard poll.
    bool isKeyDown(int code) const;
    // Consumes the oldest queued press of code; false when none is queued.
    bool wasKeyPressed(int code);
    // Moves the queued presses, oldest first, into buffer; returns their count.
    int takePressedKeys(uint8_t (&buffer)[kKeyListCapacity]);
    // button 1 left, 2 right, 3 middle; other numbers select no key.
    bool isMouseButtonDown(int button) const;
    // Removes every queued press of the button; true when there was any.
    bool wasMouseButtonPressed(int button);
    MousePoint mousePosition() const;
    // The change of the position since the previous call.
    MousePoint mouseMotion();
    bool isMouseStill() const;
    // The mouse wheel notches turned since the previous call (positive: away
    // from the user); 0 while inactive, and what turned then is dropped.
    int takeWheelNotches();

    // One pass of each thread's loop. With kThreads only the threads call them.
    void pollKeyboard();
    void pollMouse();

private:
    void runKeyboard();
    void runMouse();
    // Sleeps periodMs, or less when stop() is called meanwhile.
    void waitPeriod(int periodMs, const std::atomic<bool>& running);
    // With lock held.
    void queueKey(uint8_t code);
    void removeQueued(uint8_t code, bool all, bool* removed);
    // Main thread, before reading the queue: a log line for the presses a
    // full queue dropped since the last read.
    void reportDroppedPresses();
    void applyCursorPosition(int cx, int cy);

    std::atomic<bool> keyboardRunning{false};
    std::atomic<bool> mouseRunning{false};
    std::atomic<bool> active{true};
    std::atomic<bool> repeatEnabled{false};
    std::atomic<int> repeatRate{1};
    std::atomic<int> repeatDelayMs{1};
    const int centreX;
    const int centreY;
    const int width;
    const int height;
    std::atomic<float> sensitivity{1.0f};
    std::atomic<bool> yDown{false};
    std::atomic<bool> clampToScreen{false};
    std::atomic<bool> smoothing{false};
    std::atomic<int> droppedPresses{0};  // by a full queue, not yet reported

    // Guarded by lock.
    mutable std::mutex lock;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float lastReadX = 0.0f;
    float lastReadY = 0.0f;
    float mouseSpeed = 0.0f;
    float motionX[4] = {};  // scaled motion samples, oldest first
    float motionY[4] = {};
    int heldCount = 0;
    int pressedCount = 0;
    uint8_t heldKeys[kKeyListCapacity];     // in code order
    uint8_t pressedKeys[kKeyListCapacity];  // oldest first

    // The keyboard poller's own state (only the keyboard thread, or the
    // manual caller, touches it).
    bool previousDown[256] = {};
    int repeatCounter = 0;

    std::mutex wakeLock;  // pairs with wake, so stop() cuts a sleep short
    std::condition_variable wake;
    std::thread keyboardThread;
    std::thread mouseThread;
};
