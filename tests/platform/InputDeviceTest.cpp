#include "platform/InputDevice.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/AppWindow.h"
#include "platform/VirtualInput.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A device polled by hand, on a clean virtual keyboard and a cursor at the pin point.
class InputDeviceTest : public ::testing::Test {
protected:
    InputDeviceTest() {
        keys.releaseAllKeys();
        keys.setCursorPosition(kWidth / 2, kHeight / 2);
    }
    ~InputDeviceTest() override { keys.releaseAllKeys(); }

    // Holds code for one poll, then releases it for one poll.
    void tap(int code) {
        keys.setKey(code, true);
        device.pollKeyboard();
        keys.setKey(code, false);
        device.pollKeyboard();
    }
    std::vector<int> drainQueue() {
        uint8_t buffer[InputDevice::kKeyListCapacity];
        const int count = device.takePressedKeys(buffer);
        return std::vector<int>(buffer, buffer + count);
    }
    void moveAndPoll(int dx, int dy) {
        keys.moveCursor(dx, dy);
        device.pollMouse();
    }

    VirtualInput& keys = VirtualInput::instance();
    InputDevice device{kWidth, kHeight, InputDevice::Polling::kManual};
};

// Which polls of a key held for polls 0..pollCount-1 queue it.
struct RepeatCase {
    int rate;
    int delayMs;
    int idlePolls;  // polls before the press (a stale repeat count must not matter)
    int pollCount;
    std::vector<int> queuedAt;
};

TEST_F(InputDeviceTest, HeldKeyQueuesOnceThenRepeatsAfterTheDelayAtTheRate) {
    std::vector<int> every26th;  // (1, 25, 500): the first poll, then from the 26th on every second
    every26th.push_back(0);
    for (int p = 26; p < 50; p += 2) every26th.push_back(p);
    const RepeatCase cases[] = {
        {25, 500, 0, 50, every26th},
        {25, 500, 27, 50, every26th},  // stale count 27: odd
        {25, 500, 28, 50, every26th},  // stale count 28: even, past the delay
        {50, 0, 0, 5, {0, 1, 2, 3, 4}},
        {100, 0, 3, 4, {0, 1, 2, 3}},  // rate above 50 counts as 50
        {0, 100, 0, 60, {0, 50}},      // rate below 1 counts as 1: every 50 polls
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " delay " << c.delayMs << " idle " << c.idlePolls);
        InputDevice d(kWidth, kHeight, InputDevice::Polling::kManual);
        d.setKeyRepeat(true, c.rate, c.delayMs);
        for (int i = 0; i < c.idlePolls; ++i) d.pollKeyboard();
        keys.setKey('A', true);
        std::vector<int> queuedAt;
        uint8_t buffer[InputDevice::kKeyListCapacity];
        for (int poll = 0; poll < c.pollCount; ++poll) {
            d.pollKeyboard();
            const int count = d.takePressedKeys(buffer);
            ASSERT_LE(count, 1);
            if (count == 1) {
                EXPECT_EQ(buffer[0], 'A');
                queuedAt.push_back(poll);
            }
        }
        keys.setKey('A', false);
        EXPECT_EQ(queuedAt, c.queuedAt);
    }
}

TEST_F(InputDeviceTest, WithoutRepeatAHeldKeyQueuesOnlyItsPress) {
    keys.setKey(kVkSpace, true);
    for (int i = 0; i < 60; ++i) device.pollKeyboard();
    EXPECT_TRUE(device.isKeyDown(kVkSpace));
    EXPECT_TRUE(device.wasKeyPressed(kVkSpace));
    EXPECT_FALSE(device.wasKeyPressed(kVkSpace));
    keys.setKey(kVkSpace, false);
    device.pollKeyboard();
    EXPECT_FALSE(device.isKeyDown(kVkSpace));
}

TEST_F(InputDeviceTest, SeventeenthPressEmptiesTheQueueAndStaysAlone) {
    LogCapture log;
    for (int i = 0; i < 16; ++i) tap('A' + i);
    std::vector<int> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back('A' + i);
    tap('A' + 16);
    EXPECT_TRUE(log.lines().empty()) << log.all();  // said by the reader, not the poll
    uint8_t buffer[InputDevice::kKeyListCapacity];
    ASSERT_EQ(device.takePressedKeys(buffer), 1);
    // The presses lost are said once.
    EXPECT_EQ(log.count("the 16 unread presses were dropped"), 1) << log.all();
    EXPECT_EQ(buffer[0], 'A' + 16);
    for (int i = 1; i < InputDevice::kKeyListCapacity; ++i) EXPECT_EQ(buffer[i], InputDevice::kNoKey) << i;
    EXPECT_EQ(device.takePressedKeys(buffer), 0);

    for (int i = 0; i < 16; ++i) tap('A' + i);
    EXPECT_EQ(drainQueue(), sixteen);  // exactly full: nothing lost
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
}

TEST_F(InputDeviceTest, RemovalKeepsTheOrderOfTheRest) {
    for (int code : {'A', 'B', 'C', 'B', 'D'}) tap(code);
    EXPECT_TRUE(device.wasKeyPressed('B'));  // the oldest B
    EXPECT_FALSE(device.wasKeyPressed('E'));
    EXPECT_EQ(drainQueue(), (std::vector<int>{'A', 'C', 'B', 'D'}));

    for (int code : {int{kVkLeftButton}, int{'A'}, int{kVkLeftButton}, int{kVkRightButton}, int{kVkLeftButton}}) tap(code);
    EXPECT_TRUE(device.wasMouseButtonPressed(1));  // all three left presses at once
    EXPECT_FALSE(device.wasMouseButtonPressed(1));
    EXPECT_FALSE(device.wasMouseButtonPressed(4));  // selects no key
    EXPECT_EQ(drainQueue(), (std::vector<int>{'A', kVkRightButton}));
}

TEST_F(InputDeviceTest, HeldListHoldsSixteenKeysInCodeOrderAndFindsHighCodes) {
    keys.setKey(kVkPeriod, true);  // 0xBE
    keys.setKey(kVkComma, true);   // 0xBC
    keys.setKey(kVkMiddleButton, true);
    device.pollKeyboard();
    EXPECT_TRUE(device.isKeyDown(kVkComma));
    EXPECT_TRUE(device.isKeyDown(kVkPeriod));
    EXPECT_TRUE(device.isMouseButtonDown(3));
    EXPECT_FALSE(device.isMouseButtonDown(2));
    EXPECT_EQ(drainQueue(), (std::vector<int>{kVkMiddleButton, kVkComma, kVkPeriod}));
    for (int code : {255, 256, -1, 0}) EXPECT_FALSE(device.isKeyDown(code)) << code;

    for (int i = 0; i < 20; ++i) keys.setKey('A' + i, true);
    device.pollKeyboard();
    EXPECT_TRUE(device.isKeyDown(kVkMiddleButton));
    EXPECT_TRUE(device.isKeyDown('A' + 14));
    EXPECT_FALSE(device.isKeyDown('A' + 15));  // the seventeenth key down is not listed
    EXPECT_FALSE(device.isKeyDown(kVkComma));
}

TEST_F(InputDeviceTest, InactiveDeviceSeesNoKeysAndLeavesTheCursorAlone) {
    keys.setKey('W', true);
    device.pollKeyboard();
    ASSERT_TRUE(device.isKeyDown('W'));
    device.setActive(false);
    device.pollKeyboard();
    EXPECT_FALSE(device.isKeyDown('W'));

    keys.moveCursor(30, 40);
    device.pollMouse();
    int x = 0, y = 0;
    keys.cursorPosition(&x, &y);
    EXPECT_EQ(x, kWidth / 2 + 30);  // not pinned
    EXPECT_EQ(y, kHeight / 2 + 40);
    EXPECT_EQ(device.mousePosition().x, 0.0f);
    EXPECT_EQ(device.mousePosition().y, 0.0f);

    device.setActive(true);
    device.pollKeyboard();
    EXPECT_TRUE(device.isKeyDown('W'));
    EXPECT_EQ(drainQueue(), std::vector<int>{'W'});  // the press from before; holding on queues no more
    device.pollMouse();
    keys.cursorPosition(&x, &y);
    EXPECT_EQ(x, kWidth / 2);
    EXPECT_EQ(device.mousePosition().x, 30.0f);
    EXPECT_EQ(device.mousePosition().y, -40.0f);  // y grows upward by default
}

TEST_F(InputDeviceTest, MouseModeScalesFlipsAndSmooths) {
    struct Case {
        float sensitivity;
        bool smoothing;
        bool yDown;
        std::vector<float> xs;  // x after each poll following one move of (8, 4)
        std::vector<float> ys;
    };
    const Case cases[] = {
        {1.0f, false, false, {8, 8, 8}, {-4, -4, -4}},
        {0.5f, false, true, {4, 4, 4}, {2, 2, 2}},
        {1.0f, true, true, {2, 4, 6, 8, 8}, {1, 2, 3, 4, 4}},  // four samples, a quarter each
    };
    for (const Case& c : cases) {
        InputDevice d(kWidth, kHeight, InputDevice::Polling::kManual);
        d.setMouseMode(c.sensitivity, c.smoothing, c.yDown, false);
        keys.setCursorPosition(kWidth / 2 + 8, kHeight / 2 + 4);
        for (size_t i = 0; i < c.xs.size(); ++i) {
            d.pollMouse();
            EXPECT_FLOAT_EQ(d.mousePosition().x, c.xs[i]) << "poll " << i;
            EXPECT_FLOAT_EQ(d.mousePosition().y, c.ys[i]) << "poll " << i;
        }
    }
}

TEST_F(InputDeviceTest, ClampingKeepsThePositionOnScreen) {
    for (bool clamp : {true, false}) {
        InputDevice d(kWidth, kHeight, InputDevice::Polling::kManual);
        d.setMouseMode(1.0f, false, true, clamp);
        const int moves[][2] = {{-5000, -5000}, {100, 70}, {9000, 9000}, {-30, -20}};
        for (const auto& m : moves) {
            keys.moveCursor(m[0], m[1]);
            d.pollMouse();
            const InputDevice::MousePoint p = d.mousePosition();
            if (clamp) {
                EXPECT_GE(p.x, 0.0f);
                EXPECT_LE(p.x, kWidth - 1.0f);
                EXPECT_GE(p.y, 0.0f);
                EXPECT_LE(p.y, kHeight - 1.0f);
            }
        }
        const InputDevice::MousePoint p = d.mousePosition();
        if (clamp) {
            EXPECT_FLOAT_EQ(p.x, kWidth - 1.0f - 30.0f);
            EXPECT_FLOAT_EQ(p.y, kHeight - 1.0f - 20.0f);
        } else {
            EXPECT_FLOAT_EQ(p.x, -5000.0f + 100 + 9000 - 30);
        }
    }
}

TEST_F(InputDeviceTest, MotionIsTheChangeSinceTheLastReadAndSpeedDecays) {
    EXPECT_TRUE(device.isMouseStill());
    moveAndPoll(3, 4);
    EXPECT_FALSE(device.isMouseStill());
    moveAndPoll(3, 4);
    InputDevice::MousePoint m = device.mouseMotion();
    EXPECT_FLOAT_EQ(m.x, 6.0f);
    EXPECT_FLOAT_EQ(m.y, -8.0f);
    m = device.mouseMotion();
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    // Speed after moves of length 5, 5: (5 * 0.9 + 5) * 0.9 = 8.55; then it decays by 0.9 a poll.
    int stillAfter = 0;
    while (!device.isMouseStill() && stillAfter < 1000) {
        device.pollMouse();
        ++stillAfter;
    }
    EXPECT_EQ(stillAfter, 43);  // 8.55 * 0.9^43 < 0.1 <= 8.55 * 0.9^42
}

TEST_F(InputDeviceTest, MotionArrivingDuringAPollIsKept) {
    // The poll reads and re-centres the cursor in one step, so motion the pump
    // adds right after is seen by the next poll.
    moveAndPoll(10, 0);
    keys.moveCursor(5, 0);
    device.pollMouse();
    EXPECT_FLOAT_EQ(device.mousePosition().x, 15.0f);
}

// Key and mouse events go from SDL's queue through the window's pump into
// the virtual table and from there into the device's polls.
TEST_F(InputDeviceTest, SdlEventsReachTheDevice) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    AppWindow window(nullptr, "InputDeviceTest", 0, 0, kWidth, kHeight, false);
    if (!window.windowHandle()) HV_SKIP_WITHOUT_GL("no window available");
    window.pumpMessages();
    ASSERT_TRUE(window.isActive());
    keys.setCursorPosition(kWidth / 2, kHeight / 2);

    auto push = [](Uint32 type, SDL_Keycode key, SDL_Scancode scancode) {
        SDL_Event e = {};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    };
    push(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1);
    window.pumpMessages();
    device.pollKeyboard();
    device.pollKeyboard();
    EXPECT_TRUE(device.isKeyDown(kVkF1));
    EXPECT_TRUE(device.wasKeyPressed(kVkF1));
    EXPECT_FALSE(device.wasKeyPressed(kVkF1));  // once per press
    push(SDL_KEYUP, SDLK_F1, SDL_SCANCODE_F1);
    window.pumpMessages();
    device.pollKeyboard();
    EXPECT_FALSE(device.isKeyDown(kVkF1));

    // Pressed and released between two polls: nothing at all.
    push(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    push(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
    window.pumpMessages();
    device.pollKeyboard();
    EXPECT_FALSE(device.isKeyDown(kVkReturn));
    EXPECT_TRUE(drainQueue().empty());

    SDL_Event button = {};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    SDL_PushEvent(&button);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 12;
    motion.motion.yrel = -7;
    SDL_PushEvent(&motion);
    window.pumpMessages();
    device.pollKeyboard();
    device.pollMouse();
    EXPECT_TRUE(device.isMouseButtonDown(2));
    EXPECT_TRUE(device.wasMouseButtonPressed(2));
    EXPECT_FLOAT_EQ(device.mousePosition().x, 12.0f);
    EXPECT_FLOAT_EQ(device.mousePosition().y, 7.0f);  // moved up: y grows
}

// The real threads: presses and motion arrive while the main thread queries
// without pause; stop() returns only after both threads have ended. Run under
// ThreadSanitizer this also proves the locking.
TEST_F(InputDeviceTest, PollingThreadsDeliverAndStopCleanly) {
    using Clock = std::chrono::steady_clock;
    auto waitFor = [](auto condition) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        InputDevice threaded(kWidth, kHeight);
        threaded.setKeyRepeat(true, 50, 0);
        keys.setKey('Q', true);
        EXPECT_TRUE(waitFor([&] { return threaded.isKeyDown('Q'); }));
        EXPECT_TRUE(waitFor([&] { return threaded.wasKeyPressed('Q'); }));
        keys.moveCursor(20, 0);
        EXPECT_TRUE(waitFor([&] { return threaded.mousePosition().x == 20.0f; }));
        // Main-thread traffic while both threads write.
        const auto busyUntil = Clock::now() + std::chrono::milliseconds(60);
        uint8_t buffer[InputDevice::kKeyListCapacity];
        while (Clock::now() < busyUntil) {
            threaded.takePressedKeys(buffer);
            threaded.wasMouseButtonPressed(1);
            threaded.mouseMotion();
            threaded.isMouseStill();
            threaded.setMouseMode(1.0f, round % 2 == 0, false, false);
            keys.moveCursor(1, 1);
        }
        keys.setKey('Q', false);
        threaded.stop();
        // Nothing polls after stop: the held list and the position stay put.
        const InputDevice::MousePoint before = threaded.mousePosition();
        keys.setKey('Z', true);
        keys.moveCursor(50, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(threaded.isKeyDown('Z'));
        EXPECT_EQ(threaded.mousePosition().x, before.x);
        keys.setKey('Z', false);
        threaded.stop();  // twice is harmless
        keys.setCursorPosition(kWidth / 2, kHeight / 2);
    }
}

}  // namespace
