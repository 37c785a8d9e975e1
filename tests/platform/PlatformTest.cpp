/*
 * Tests the platform layer: where the install directory comes from, the single-instance lock file,
 * window event pumping into the virtual key table, display context setup, the timer and the CI
 * switch for missing GL contexts. Most cases are driven by environment variables (HALVORINE_PATH,
 * XDG_CONFIG_HOME, XDG_RUNTIME_DIR, CI), which must be set before the object under test is built,
 * and some tests restore them afterwards. The window tests push synthetic SDL events and then call
 * pumpMessages, which is the only step that delivers them to the window flags and the VirtualInput
 * singleton.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/AppWindow.h"
#include "platform/DisplayDevice.h"
#include "platform/InstallDirectory.h"
#include "platform/InstanceLock.h"
#include "platform/Timer.h"
#include "platform/VirtualInput.h"
#include "gl/GlApi.h"
#include "support/GlTestContext.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Clears both install-directory variables on entry and on exit, so a value from the shell or from
// an earlier case cannot change what readInstallDirectory returns.
class EnvGuard {
public:
    EnvGuard() {
        ::unsetenv("HALVORINE_PATH");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~EnvGuard() {
        ::unsetenv("HALVORINE_PATH");
        ::unsetenv("XDG_CONFIG_HOME");
    }
};

// The buffer is converted at its first NUL; for an absent or refused value the tests expect read
// to leave an empty string.
std::string readInstallDirectory() {
    char out[InstallDirectory::kCapacity];
    InstallDirectory::read(out);
    return out;
}

// The event carries the window's SDL ID and only sits in the queue; nothing reacts to it until the
// window's pumpMessages runs.
void pushWindowEvent(SDL_Window* window, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

}  // namespace

TEST(InstallDirectory, EnvironmentThenUserConfigThenNothing) {
    EnvGuard env;
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Only "/opt/show" is expected back: the first line ends at "\r\n" and every later line is
    // ignored.
    dir.write("halvorine/path", "/opt/show\r\nsecond line ignored\n");
    EXPECT_EQ(readInstallDirectory(), "/opt/show");
    ::setenv("HALVORINE_PATH", "/from/env", 1);
    EXPECT_EQ(readInstallDirectory(), "/from/env");

    // Lengths straddle the limit: 255 characters are taken, while 256 and 300 are refused from
    // both the environment (which then yields "") and the config file (where only inequality with
    // the value is checked).
    struct Case {
        size_t length;
        bool accepted;
    } cases[] = {{255, true}, {256, false}, {300, false}};
    for (const Case& c : cases) {
        std::string value(c.length, 'p');
        ::setenv("HALVORINE_PATH", value.c_str(), 1);
        EXPECT_EQ(readInstallDirectory(), c.accepted ? value : "") << c.length;
        ::unsetenv("HALVORINE_PATH");
        dir.write("halvorine/path", value + "\n");
        EXPECT_EQ(readInstallDirectory() == value, c.accepted) << c.length;
    }
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    InstanceLock first("Halvorine-Test");
    ASSERT_TRUE(first.isAcquired());
    EXPECT_EQ(first.path(), dir.file("Halvorine-Test.lock"));
    // A second lock on the same name is refused while the first holds it, and it reports the file
    // as held elsewhere rather than unavailable.
    InstanceLock second("Halvorine-Test");
    EXPECT_FALSE(second.isAcquired());
    EXPECT_TRUE(second.isHeldElsewhere());
    first.release();
    EXPECT_EQ(first.state(), InstanceLock::kReleased);
    InstanceLock third("Halvorine-Test");
    EXPECT_TRUE(third.isAcquired());
}

// A lock file that cannot be made is not another engine.
TEST(InstanceLock, AFileThatCannotBeMadeIsUnavailableNotHeld) {
    TempDir dir;
    // A missing directory gives ENOENT and a 601-character path gives ENAMETOOLONG; either way the
    // state is kUnavailable and isHeldElsewhere stays false.
    const struct {
        std::string runtimeDir;
        int error;
    } cases[] = {
        {dir.file("missing"), ENOENT},
        {"/" + std::string(600, 'd'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.runtimeDir.c_str(), 1);
        InstanceLock lock("Halvorine-Test");
        EXPECT_EQ(lock.state(), InstanceLock::kUnavailable) << c.runtimeDir;
        EXPECT_EQ(lock.error(), c.error) << c.runtimeDir;
        EXPECT_FALSE(lock.isHeldElsewhere());
    }
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
}

TEST(AppWindow, CloseSetsTheQuitFlagAndFocusTheActiveFlag) {
    LogCapture log;
    // The cursor starts at the centre of the 320x240 client area, 160,120, however far the window
    // is offset.
    AppWindow window(nullptr, "Halvorine-Test-Window", 40, 30, 320, 240, false);
    ASSERT_NE(window.windowHandle(), nullptr) << log.all();
    int x, y;
    VirtualInput::instance().cursorPosition(&x, &y);
    EXPECT_EQ(x, 160);  // client coordinates, whatever the window's position
    EXPECT_EQ(y, 120);
    EXPECT_EQ(window.isActive(), 1);
    EXPECT_EQ(window.pumpMessages(), 0);

    pushWindowEvent(window.windowHandle(), SDL_WINDOWEVENT_FOCUS_LOST);
    window.pumpMessages();
    EXPECT_EQ(window.isActive(), 0);
    // Inactive: the pump blocks until an event arrives, then drains the queue.
    pushWindowEvent(window.windowHandle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(window.windowHandle(), SDL_WINDOWEVENT_CLOSE);
    // While inactive, a single pump drains both FOCUS_GAINED and CLOSE; the return value 1 is the
    // quit flag.
    EXPECT_EQ(window.pumpMessages(), 1);
    EXPECT_EQ(window.isActive(), 1);
    EXPECT_NE(window.windowHandle(), nullptr);  // close does not destroy the window
    EXPECT_EQ(window.pumpMessages(), 1);        // and the flag is never cleared
}

TEST(AppWindow, ClassIsRegisteredOncePerTitle) {
    LogCapture log;
    // The counter is static, so only its growth is checked: two windows with the same title add
    // one registration even though the first is destroyed before the second exists, and a window
    // given a non-null first argument registers no class for its title.
    const int before = AppWindow::registrationCount();
    {
        AppWindow first(nullptr, "Halvorine-Class-Test", 0, 0, 64, 64, false);
        EXPECT_TRUE(AppWindow::isClassRegistered("Halvorine-Class-Test"));
    }
    AppWindow second(nullptr, "Halvorine-Class-Test", 0, 0, 64, 64, false);
    EXPECT_NE(second.windowHandle(), nullptr);
    EXPECT_EQ(AppWindow::registrationCount(), before + 1);
    int dummy = 0;
    AppWindow third(&dummy, "Halvorine-Other-Title", 0, 0, 64, 64, false);
    EXPECT_FALSE(AppWindow::isClassRegistered("Halvorine-Other-Title"));
}

TEST(AppWindow, KeyAndMouseEventsReachTheVirtualKeyTable) {
    LogCapture log;
    AppWindow window(nullptr, "Halvorine-Key-Test", 0, 0, 64, 64, true);
    VirtualInput& input = VirtualInput::instance();
    int x0, y0;
    input.cursorPosition(&x0, &y0);
    // With fullscreen set, the cursor starts at 32,32, the centre of the requested 64x64 size.
    EXPECT_EQ(x0, 32);  // centred on a fullscreen window
    EXPECT_EQ(y0, 32);

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 5;
    e.motion.yrel = -3;
    SDL_PushEvent(&e);
    // One pump handles all three queued events: Escape and the right button land in the key table,
    // and the relative motion moves the cursor by (5, -3).
    window.pumpMessages();
    EXPECT_TRUE(input.isKeyDown(kVkEscape));
    EXPECT_TRUE(input.isKeyDown(kVkRightButton));
    int x, y;
    input.cursorPosition(&x, &y);
    EXPECT_EQ(x, x0 + 5);
    EXPECT_EQ(y, y0 - 3);
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    window.pumpMessages();
    EXPECT_FALSE(input.isKeyDown(kVkEscape));
    // The singleton outlives this test, so the right button is released here to keep it from
    // appearing held later.
    input.releaseAllKeys();
}

TEST(DisplayDevice, DeepDepthFallsBackAndReleaseDropsTheContext) {
    LogCapture log;
    for (int stencil : {0, 8}) {
        // A 32-bit depth buffer is requested for each stencil setting; the device may fall back to
        // less, so only the range 16 to 32 is checked.
        DisplayDevice::requestPixelFormat(32, 32, stencil);
        AppWindow window(nullptr, "Halvorine-Device-Test", 0, 0, 64, 48, false);
        ASSERT_NE(window.windowHandle(), nullptr);
        DisplayDevice device(window.windowHandle(), 64, 48, 32, 32, stencil, false);
        if (!device.hasContext()) HV_SKIP_WITHOUT_GL("no OpenGL context: " + log.all());
        EXPECT_LE(device.depthBits(), 32);
        EXPECT_GE(device.depthBits(), 16);
        device.release();
        EXPECT_FALSE(device.hasContext());
    }
}

TEST(Timer, CountsUpFromConstruction) {
    Timer timer;
    // Readings count from construction: the first is under a second, 1000 readings in a row never
    // decrease, and after a 5 ms delay at least 4 ms more must have passed, leaving 1 ms for timer
    // granularity.
    long double first = timer.elapsedMs();
    EXPECT_GE(first, 0.0L);
    EXPECT_LT(first, 1000.0L);
    long double last = first;
    for (int i = 0; i < 1000; ++i) {
        long double now = timer.elapsedMs();
        ASSERT_GE(now, last);
        last = now;
    }
    SDL_Delay(5);
    EXPECT_GE(timer.elapsedMs(), first + 4.0L);
}

namespace {

// The macro is wrapped in a void function so EXPECT_FATAL_FAILURE can run it as one statement.
void endForWantOfGl() { HV_SKIP_WITHOUT_GL("no OpenGL context available"); }

}  // namespace

// Under CI a test without a GL context fails instead of skipping.
TEST(GlTestContext, CiTurnsAMissingContextIntoAFailure) {
    // CI is saved first and restored at the end; only "true" and "1" require GL, while unset,
    // empty, "0" and "false" do not, and with CI set the skip becomes a fatal failure whose text
    // ends in "(required under CI)".
    const char* saved = std::getenv("CI");
    const std::string previous = saved ? saved : "";
    const struct {
        const char* value;  // null: unset
        bool required;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"true", true}, {"1", true}};
    for (const auto& c : cases) {
        if (c.value) ::setenv("CI", c.value, 1);
        else ::unsetenv("CI");
        EXPECT_EQ(isGlRequired(), c.required) << (c.value ? c.value : "unset");
    }
    ::setenv("CI", "true", 1);
    EXPECT_FATAL_FAILURE(endForWantOfGl(), "no OpenGL context available (required under CI)");
    if (saved) ::setenv("CI", previous.c_str(), 1);
    else ::unsetenv("CI");
}
