/*
 * Reads the virtual input's keyboard and cursor, with Polling::kThreads on two threads of its own,
 * and publishes the results under one mutex for the main thread. pollKeyboard turns key states
 * into a held list and a queue of presses with auto-repeat; pollMouse turns each cursor offset
 * from the screen centre into accumulated, optionally smoothed and clamped mouse coordinates. The
 * main thread reads through the key and mouse queries; an overflow of the press queue is counted
 * on the polling side and logged at the main thread's next read. stop ends and joins the threads.
 */
#include "platform/InputDevice.h"

#include <chrono>
#include <cmath>

#include "core/ErrorLog.h"
#include "platform/VirtualInput.h"

InputDevice::InputDevice(int screenWidth, int screenHeight, Polling polling)
    : centreX(screenWidth >> 1), centreY(screenHeight >> 1), width(screenWidth), height(screenHeight) {
    for (int i = 0; i < kKeyListCapacity; ++i) {
        // kNoKey fills the unused slots of both lists, so a reader of the raw arrays can stop at
        // it.
        heldKeys[i] = kNoKey;
        pressedKeys[i] = kNoKey;
    }
    // The flags are set even without threads, since pollKeyboard also tests keyboardRunning.
    keyboardRunning = true;
    mouseRunning = true;
    if (polling == Polling::kThreads) {
        keyboardThread = std::thread(&InputDevice::runKeyboard, this);
        mouseThread = std::thread(&InputDevice::runMouse, this);
    }
}

InputDevice::~InputDevice() { stop(); }

void InputDevice::stop() {
    {
        // The flags change under wakeLock so a thread between its predicate check and its wait
        // cannot miss the notify; it then wakes at once instead of sleeping out its period.
        std::lock_guard<std::mutex> guard(wakeLock);
        mouseRunning = false;
        keyboardRunning = false;
    }
    wake.notify_all();
    // Only started threads are joined; a second stop finds none joinable.
    if (keyboardThread.joinable()) keyboardThread.join();
    if (mouseThread.joinable()) mouseThread.join();
}

void InputDevice::setMouseMode(float scale, bool smooth, bool down, bool clamp) {
    sensitivity = scale;
    smoothing = smooth;
    yDown = down;
    clampToScreen = clamp;
}

void InputDevice::setKeyRepeat(bool enabled, int rate, int delayMs) {
    repeatEnabled = enabled;
    // Clamped to 1..kMaxRepeatRate, which also keeps the period division in pollKeyboard from
    // dividing by zero.
    repeatRate = rate < 1 ? 1 : rate > kMaxRepeatRate ? kMaxRepeatRate : rate;
    repeatDelayMs = delayMs;
}

// ---------------------------------------------------------------------------
// Queries

bool InputDevice::isKeyDown(int code) const {
    // Codes outside 0..kNoKey-1, including the -1 codeOfMouseButton gives for other buttons, are
    // never down.
    if (code < 0 || code >= kNoKey) return false;
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < heldCount; ++i) {
        if (heldKeys[i] == code) return true;
    }
    return false;
}

bool InputDevice::wasKeyPressed(int code) {
    reportDroppedPresses();
    if (code < 0 || code >= kNoKey) return false;
    bool removed = false;
    std::lock_guard<std::mutex> guard(lock);
    // Only the first queued press of code is consumed; a second press of the same key stays for
    // the next call.
    removeQueued(static_cast<uint8_t>(code), false, &removed);
    return removed;
}

int InputDevice::takePressedKeys(uint8_t (&buffer)[kKeyListCapacity]) {
    reportDroppedPresses();
    std::lock_guard<std::mutex> guard(lock);
    const int count = pressedCount;
    // The whole array is copied, padding included, so the caller finds kNoKey after the count
    // returned.
    for (int i = 0; i < kKeyListCapacity; ++i) {
        buffer[i] = pressedKeys[i];
        pressedKeys[i] = kNoKey;
    }
    pressedCount = 0;
    return count;
}

namespace {
// Virtual-key code of mouse button 1 (left), 2 (right) or 3 (middle); -1 for others.
int codeOfMouseButton(int button) {
    switch (button) {
        case 1: return kVkLeftButton;
        case 2: return kVkRightButton;
        case 3: return kVkMiddleButton;
        default: return -1;
    }
}
}  // namespace

int InputDevice::takeWheelNotches() {
    // Notches are taken even while inactive and then discarded, so scrolling done while inactive
    // does not arrive later.
    const int notches = VirtualInput::instance().takeWheelNotches();
    return active ? notches : 0;
}

bool InputDevice::isMouseButtonDown(int button) const { return isKeyDown(codeOfMouseButton(button)); }

bool InputDevice::wasMouseButtonPressed(int button) {
    reportDroppedPresses();
    const int code = codeOfMouseButton(button);
    if (code < 0) return false;
    bool removed = false;
    std::lock_guard<std::mutex> guard(lock);
    // Unlike keys, every queued press of the button is consumed at once.
    removeQueued(static_cast<uint8_t>(code), true, &removed);
    return removed;
}

InputDevice::MousePoint InputDevice::mousePosition() const {
    std::lock_guard<std::mutex> guard(lock);
    return {mouseX, mouseY};
}

InputDevice::MousePoint InputDevice::mouseMotion() {
    std::lock_guard<std::mutex> guard(lock);
    // Motion is measured from the previous call of mouseMotion, not from the previous poll.
    const MousePoint motion = {mouseX - lastReadX, mouseY - lastReadY};
    lastReadX = mouseX;
    lastReadY = mouseY;
    return motion;
}

bool InputDevice::isMouseStill() const {
    std::lock_guard<std::mutex> guard(lock);
    // Without smoothing, the speed decays by 0.9 per poll once the cursor stops: from a steady
    // step of 1 per poll (speed 9) it takes 43 polls to fall below 0.1.
    return mouseSpeed < 0.1f;
}

// ---------------------------------------------------------------------------
// The press queue (lock held)

void InputDevice::queueKey(uint8_t code) {
    if (pressedCount >= kKeyListCapacity) {
        // A full queue is dropped whole: the newest press survives. The
        // main thread says so at its next read (the log is its alone).
        droppedPresses += pressedCount;
        for (uint8_t& place : pressedKeys) place = kNoKey;
        pressedCount = 0;
    }
    pressedKeys[pressedCount++] = code;
}

void InputDevice::reportDroppedPresses() {
    // exchange reads and zeroes the count in one atomic step, because this runs before lock is
    // taken while queueKey may add to it on the polling thread.
    const int dropped = droppedPresses.exchange(0);
    if (dropped > 0) {
        logWarning(g_errorLog, "Key press queue full (%d presses): the %d unread presses were dropped",
                   kKeyListCapacity, dropped);
    }
}

void InputDevice::removeQueued(uint8_t code, bool all, bool* removed) {
    int kept = 0;
    for (int i = 0; i < pressedCount; ++i) {
        // With all false, *removed turns true at the first match and later matches are kept; with
        // all true every match goes. The rest keep their order.
        if (pressedKeys[i] == code && (all || !*removed)) {
            *removed = true;
            continue;
        }
        pressedKeys[kept++] = pressedKeys[i];
    }
    for (int i = kept; i < kKeyListCapacity; ++i) pressedKeys[i] = kNoKey;
    pressedCount = kept;
}

// ---------------------------------------------------------------------------
// Keyboard poll
//
// A key down now and up at the previous poll is a new press: it is queued and
// restarts the repeat count. With repeat on, every key held longer is queued
// again each (50 / rate) polls once more than delay / 20 polls have passed
// since the most recent new press of any key. A key is never queued twice in
// one poll: the repeat test is skipped on its first down poll, else a stale
// count from an earlier press could repeat it at once. While inactive the held
// list is empty, nothing is queued and the previous states stay as they were;
// the repeat count always advances.

void InputDevice::pollKeyboard() {
    uint8_t held[kKeyListCapacity];
    for (uint8_t& place : held) place = kNoKey;
    int heldFound = 0;
    uint8_t presses[VirtualInput::kKeyCount];
    int pressCount = 0;

    if (keyboardRunning && active) {
        bool down[VirtualInput::kKeyCount];
        VirtualInput::instance().readKeyStates(down);
        const bool repeating = repeatEnabled;
        // Both are integer divisions: a rate that does not divide kMaxRepeatRate rounds the period
        // down, and the delay counts in whole polls.
        const int delayPolls = repeatDelayMs / kKeyboardPeriodMs;
        const int periodPolls = kMaxRepeatRate / repeatRate;
        for (int code = 0; code < kNoKey; ++code) {
            if (down[code]) {
                // The held list keeps at most kKeyListCapacity keys, lowest codes first; presses
                // has room for every code, so none is lost here.
                if (heldFound < kKeyListCapacity) held[heldFound++] = static_cast<uint8_t>(code);
                if (!previousDown[code]) {
                    presses[pressCount++] = static_cast<uint8_t>(code);
                    // Any new press restarts the shared counter, so pressing a second key also
                    // delays the repeat of a key already held.
                    repeatCounter = 0;
                } else if (repeating && repeatCounter > delayPolls && repeatCounter % periodPolls == 0) {
                    presses[pressCount++] = static_cast<uint8_t>(code);
                }
            }
            previousDown[code] = down[code];
        }
    }
    ++repeatCounter;

    // Key states are read without the lock; it is held only to publish the held list and queue the
    // presses, so readers never wait on the VirtualInput read.
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < kKeyListCapacity; ++i) heldKeys[i] = held[i];
    heldCount = heldFound;
    for (int i = 0; i < pressCount; ++i) queueKey(presses[i]);
}

// ---------------------------------------------------------------------------
// Mouse poll

void InputDevice::pollMouse() {
    // While inactive the cursor is not read and the mouse position stays where it was.
    if (!active) return;
    int cx = 0;
    int cy = 0;
    VirtualInput::instance().takeCursorPosition(centreX, centreY, &cx, &cy);
    std::lock_guard<std::mutex> guard(lock);
    applyCursorPosition(cx, cy);
}

void InputDevice::applyCursorPosition(int cx, int cy) {
    const float oldX = mouseX;
    const float oldY = mouseY;
    // The last four offsets are kept; smoothing adds a quarter of each, so one jump of 8 moves the
    // mouse by 2 on each of four polls.
    for (int i = 0; i < 3; ++i) {
        motionX[i] = motionX[i + 1];
        motionY[i] = motionY[i + 1];
    }
    const float scale = sensitivity;
    motionX[3] = static_cast<float>(cx - centreX) * scale;
    const float dy = static_cast<float>(cy - centreY) * scale;
    motionY[3] = yDown ? dy : -dy;
    if (smoothing) {
        for (int i = 0; i < 4; ++i) {
            mouseX += 0.25f * motionX[i];
            mouseY += 0.25f * motionY[i];
        }
    } else {
        mouseX += motionX[3];
        mouseY += motionY[3];
    }
    if (clampToScreen) {
        // Clamped to 0..width-1 and 0..height-1, so on a 640-wide screen x stays within 0..639.
        mouseX = std::fmax(0.0f, std::fmin(mouseX, static_cast<float>(width - 1)));
        mouseY = std::fmax(0.0f, std::fmin(mouseY, static_cast<float>(height - 1)));
    }
    mouseSpeed = (mouseSpeed + std::hypot(mouseX - oldX, mouseY - oldY)) * 0.9f;
}

// ---------------------------------------------------------------------------
// Threads

void InputDevice::waitPeriod(int periodMs, const std::atomic<bool>& running) {
    std::unique_lock<std::mutex> guard(wakeLock);
    // The predicate lets stop end the wait early and ignores spurious wakeups; otherwise the
    // thread sleeps its full period.
    wake.wait_for(guard, std::chrono::milliseconds(periodMs), [&] { return !running; });
}

void InputDevice::runKeyboard() {
    // Each turn polls first and then waits, so after stop at most the poll already running
    // completes.
    while (keyboardRunning) {
        pollKeyboard();
        waitPeriod(kKeyboardPeriodMs, keyboardRunning);
    }
}

void InputDevice::runMouse() {
    while (mouseRunning) {
        pollMouse();
        waitPeriod(kMousePeriodMs, mouseRunning);
    }
}
