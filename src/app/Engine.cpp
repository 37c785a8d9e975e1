#include "app/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/ErrorLog.h"
#include "core/Settings.h"
#include "app/SettingsOptions.h"
#include "app/SettingsReload.h"
#include "app/SettingsScript.h"
#include "app/SetupChoices.h"
#include "app/ShowTransport.h"
#include "overlay/Overlay.h"
#include "platform/AppWindow.h"
#include "platform/DisplayDevice.h"
#include "platform/FileWatcher.h"
#include "platform/InputDevice.h"
#include "platform/InstallDirectory.h"
#include "platform/InstanceLock.h"
#include "platform/StateDirectory.h"
#include "platform/Timer.h"
#include "platform/VideoSystem.h"
#include "platform/VirtualInput.h"
#include "render/RenderContext.h"
#include "resources/Archive.h"
#include "resources/TextTable.h"
#include "app/ShowBuilder.h"
#include "app/ShowWatcher.h"
#include "world/World.h"

Engine::Engine(const CommandLine& cl)
    : commandLine(cl), frameLogPath(CaptureSession::absolutePath(cl.frameLog)), capture(cl) {}

Engine::~Engine() = default;

int Engine::run() {
    if (!startUp()) return refused ? kExitRefused : 0;
    runMenuPhase();
    if (startFlag) runScenePhase();
    shutDown();
    return capture.hasFailed() ? kExitCaptureFailed : 0;
}

// Start-up in the order the services depend on each other; each step below.
bool Engine::startUp() {
    if (!lockSingleInstance()) return false;
    char installDir[InstallDirectory::kCapacity];
    const int enterError = enterInstallDirectory(installDir);
    openLog(installDir, enterError);
    loadLanguageTexts();
    openArchiveFile();
    loadSettings();
    if (!startCapture()) return false;
    createDevices(g_settings.menuwidth, g_settings.menuheight, 0);  // the menu mode has no stencil buffer
    return true;
}

bool Engine::lockSingleInstance() {
    // A second engine returns silently. A lock that cannot be had at all is
    // said on stderr (there is no error log yet) and the engine starts without it.
    // --no-lock leaves the lock file alone: parts of one render run side by side.
    if (commandLine.skipLock) return true;
    instanceLock = std::make_unique<InstanceLock>(kTitle);
    if (instanceLock->isHeldElsewhere()) return false;
    if (!instanceLock->isAcquired()) {
        std::fprintf(stderr, "%s: cannot lock %s (%s); starting without the single-instance check\n", kTitle,
                     instanceLock->path()[0] ? instanceLock->path() : "the lock file",
                     std::strerror(instanceLock->error()));
    }
    return true;
}

int Engine::enterInstallDirectory(char (&installDir)[InstallDirectory::kCapacity]) {
    InstallDirectory::read(installDir);
    if (!installDir[0]) return ENOENT;
    return ::chdir(installDir) == 0 ? 0 : errno;
}

// errorlog.txt in the install directory, or, when it cannot be created there,
// in the user's state folder; standard error says where it writes instead, or
// that nothing is logged.
void Engine::openLog(const char* installDir, int enterError) {
    errorLog = std::make_unique<ErrorLog>(kLogFile);
    if (!errorLog->isOpen()) openLogInStateFolder();
    g_errorLog = errorLog.get();
    logMessage(g_errorLog, "%s starting", kTitle);
    if (installDir[0] && enterError == 0) {
        logMessage(g_errorLog, "Install directory %s", installDir);
    } else if (installDir[0]) {
        logError(g_errorLog, "Install directory %s cannot be entered (%s)", installDir, std::strerror(enterError));
    }
    if (!writeFolder.empty()) logMessage(g_errorLog, "Writing the log and screenshots to %s", writeFolder.c_str());
}

void Engine::openLogInStateFolder() {
    const int installError = errorLog->openError();
    char state[StateDirectory::kCapacity];
    int stateError = ENOENT;
    if (StateDirectory::path(state) && StateDirectory::makeDirectories(state, &stateError)) {
        const std::string name = std::string(state) + "/" + kLogFile;
        auto log = std::make_unique<ErrorLog>(name.c_str());
        if (log->isOpen()) {
            errorLog = std::move(log);
            writeFolder = state;
            std::fprintf(stderr, "%s: %s cannot be created in the install directory (%s); writing it and the "
                         "screenshots to %s\n", kTitle, kLogFile, std::strerror(installError), state);
            return;
        }
        stateError = log->openError();
    }
    std::fprintf(stderr, "%s: %s cannot be created in the install directory (%s) nor in the user's state folder "
                 "%s (%s); nothing is logged\n", kTitle, kLogFile, std::strerror(installError),
                 state[0] ? state : "($XDG_STATE_HOME and $HOME are not set)", std::strerror(stateError));
}

void Engine::loadLanguageTexts() {
    // Files open through the archive, still empty: the texts come from disk.
    archive = std::make_unique<Archive>();
    g_archive = archive.get();
    textTable = std::make_unique<TextTable>();
    g_textTable = textTable.get();
    if (g_textTable->load(kLanguageFile)) {
        logMessage(g_errorLog, "%d language texts loaded", g_textTable->entryCount());
    } else {
        std::fprintf(stderr, "%s: the language file %s cannot be read (%s); messages are logged by identifier\n",
                     kTitle, kLanguageFile, std::strerror(g_textTable->loadError()));
    }
}

void Engine::openArchiveFile() { g_archive->openOptionalArchive(kArchiveFile); }

void Engine::loadSettings() {
    g_settings.setDefaults();
    SettingsScript::runEngineScript(g_settings, kEngineScript);
    settingsReload = std::make_unique<SettingsReload>(g_settings);
}

bool Engine::startCapture() {
    // The capture's files, ffmpeg for a video and the frame log; without them the run is refused.
    if (capture.start()) {
        if (frameLogPath.empty() || frameLog.open(frameLogPath.c_str())) return true;
        std::fprintf(stderr, "%s: cannot write the frame log %s\n", kTitle, frameLogPath.c_str());
    }
    refused = true;
    releaseServices();
    return false;
}


void Engine::releaseServices() {
    logMessage(g_errorLog, "%s stopped", kTitle);
    g_errorLog = nullptr;
    errorLog.reset();
    g_textTable = nullptr;
    textTable.reset();
    g_archive = nullptr;
    archive.reset();
    if (instanceLock) instanceLock->release();
}

void Engine::createDevices(int width, int height, int stencilBits) {
    DisplayDevice::requestPixelFormat(g_settings.colorbits, g_settings.depthbits, stencilBits);
    window = std::make_unique<AppWindow>(nullptr, kTitle, 0, 0, width, height, g_settings.fullscreen);
    display = std::make_unique<DisplayDevice>(window->windowHandle(), width, height, g_settings.colorbits,
                                              g_settings.depthbits, stencilBits, g_settings.fullscreen);
    timer = std::make_unique<Timer>();
    input = std::make_unique<InputDevice>(width, height);
    input->setMouseMode(1.0f, true, false, false);
    input->setActive(false);
    if (display->hasContext()) {
        logMessage(g_errorLog, "Display %d x %d, %d-bit colour, %d-bit depth, %d-bit stencil%s", width, height,
                   g_settings.colorbits, display->depthBits(), stencilBits,
                   VideoSystem::isHeadless() ? " (headless)" : "");
    }
}

void Engine::destroyDevices() {
    if (input) input->stop();
    input.reset();
    timer.reset();
    if (display) display->release();
    display.reset();
    if (window) window->destroyWindow();
    window.reset();
}

void Engine::createRenderContext(int width, int height, int stencilBits) {
    RenderOptions options = SettingsOptions::renderOptionsOf(g_settings);
    options.anisotropy = commandLine.anisotropy;
    renderContext = std::make_unique<RenderContext>(width, height, stencilBits, options);
    clearStartFrames(*renderContext);
}

void Engine::clearStartFrames(RenderContext& context) {
    // Both buffers start black, so the first frame shown is.
    for (int i = 0; i < 2; ++i) {
        context.clearColour(0x000000);
        context.clearDepth();
        context.clearStencil(0);
        display->swapBuffers();
    }
}

void Engine::beginLoop(const char* phase, const RenderContext& context, bool show) {
    logMessage(g_errorLog, "%s loop begins", phase);
    turnCount = 0;
    loopName = phase;
    showMs = show ? commandLine.startSeconds * 1000.0 : 0.0;
    statistics.begin(commandLine.frameLimit);
    capture.beginPhase(context, show);
    // Each loop's frames are timed on its timer from here on.
    profile.setClock([clock = timer.get()] { return static_cast<double>(clock->elapsedMs()); });
    profile.clear();
    profile.beginFrame();
}

float Engine::endTurn(bool counted) {
    std::this_thread::yield();  // Sleep(0)
    const FrameProfile::Record& frame = profile.endFrame();
    statistics.add(frame);
    frameLog.write(loopName, turnCount, showMs, frame);
    ++turnCount;
    measuredMs = frame.frameMs;
    // The time spent reloading is not show time.
    const float turnMs = commandLine.fixedFrameMs >= 0 ? commandLine.fixedFrameMs
                                                       : std::max(0.0f, frame.frameMs - static_cast<float>(heldMs));
    heldMs = 0.0;
    if (!counted) return turnMs;
    showMs += turnMs;
    // The frame just shown stands for this turn's time: its sound follows it
    // (timed into the next turn, which has begun).
    const FrameStepScope capturing(&profile, FrameStep::kCapture);
    capture.addTime(turnMs);
    return turnMs;
}

bool Engine::isTurnLimitReached() const {
    return commandLine.frameLimit >= 0 && turnCount >= commandLine.frameLimit;
}

void Engine::finishLoop(const char* phase) {
    logMessage(g_errorLog, "%s loop ends after %ld frames", phase, turnCount);
    capture.endPhase();
    FrameStatistics::Summary s;
    if (commandLine.printStats && statistics.summarize(&s)) {
        std::printf("%s: %ld frames, frame time min %.3f ms, median %.3f ms, p95 %.3f ms, p99 %.3f ms, max %.3f ms, "
                    "%.1f frames/s\n",
                    phase, statistics.frameCount(), s.minMs, s.medianMs, s.p95Ms, s.p99Ms, s.maxMs,
                    s.medianMs > 0 ? 1000.0 / s.medianMs : 0.0);
        std::printf("%s steps:", phase);
        for (int i = 0; i < FrameProfile::kStepCount; ++i) {
            std::printf(" %s %.1f %%", FrameProfile::stepName(i), 100.0 * s.stepShare[static_cast<size_t>(i)]);
        }
        std::printf("\n");
    }
}

void Engine::captureTurn(const RenderContext& context) {
    const FrameStepScope capturing(&profile, FrameStep::kCapture);
    capture.captureTurn(context);
}

void Engine::swapBuffers() {
    const FrameStepScope swapping(&profile, FrameStep::kSwap);
    display->swapBuffers();
}

void Engine::drawPlaceholderFrame(unsigned colour) {
    renderContext->clearColour(colour);
    renderContext->clearDepth();
}

void Engine::runMenuPhase() {
    // The menu device has no stencil buffer, so neither has its render context.
    createRenderContext(g_settings.menuwidth, g_settings.menuheight, 0);
    OverlayOptions overlayOptions;
    overlayOptions.colourKey = static_cast<uint32_t>(g_settings.colorkey);
    auto overlay = std::make_unique<Overlay>(*renderContext, g_settings.menuwidth, g_settings.menuheight,
                                             overlayOptions);
    const std::string shots =
        writeFolder.empty() ? SetupMenu::kShotDirectory : writeFolder + "/" + SetupMenu::kShotDirectory;
    auto choices = std::make_unique<SetupChoices>(*renderContext, *overlay, *input, g_settings.menuwidth,
                                                  g_settings.menuheight, kSetupScript, g_settings, shots.c_str());
    beginLoop("Menu", *renderContext, false);
    frameMs = 0.0f;  // the first turn of each loop is given 0 ms
    if (commandLine.startImmediately) {
        startFlag = 1;
        quitFlag = 1;
    }
    bool shotPending = false;
    // --watch: a saved setup.ini rebuilds the menu while it shows.
    std::unique_ptr<FileWatcher> setupWatcher;
    std::vector<std::string> saved;
    if (commandLine.watchFiles) {
        setupWatcher = std::make_unique<FileWatcher>();
        setupWatcher->watchFile(kSetupScript);
    }
    while (!quitFlag) {
        if (setupWatcher) reloadSetupMenu(*setupWatcher, *choices, saved);
        {
            const FrameStepScope update(&profile, FrameStep::kOverlay);
            choices->frame(frameMs, &startFlag, &quitFlag);
        }
        captureTurn(*renderContext);
        input->setActive(window->isActive());
        // Shots read the back buffer before the swap (the front buffer of
        // some window systems reads back black): a press seen after the swap
        // saves the next frame.
        if (shotPending || input->wasKeyPressed(kVkF1)) {
            choices->screenshot();
            shotPending = false;
        }
        swapBuffers();
        if (input->wasKeyPressed(kVkF1)) shotPending = true;
        if (input->isKeyDown(kVkEscape)) {
            quitFlag = 1;
        } else if (window->pumpMessages()) {
            quitFlag = 1;
        }
        if (input->isKeyDown(kVkReturn)) {
            startFlag = 1;
            quitFlag = 1;
        }
        frameMs = endTurn();
        if (isTurnLimitReached()) quitFlag = 1;
    }
    quitFlag = 0;
    if (shotPending) {
        // F1 came in the last turn: one more frame for it.
        int ignoredStart = 0;
        int ignoredQuit = 0;
        choices->frame(0.0f, &ignoredStart, &ignoredQuit);
        choices->screenshot();
    }
    finishLoop("Menu");
    choices.reset();  // writes the choices into the settings
    overlay.reset();
    renderContext.reset();
}

void Engine::reloadSetupMenu(FileWatcher& watcher, SetupChoices& choices, std::vector<std::string>& saved) {
    const double now = FileWatcher::clockMs();
    watcher.poll(now);
    saved.clear();
    if (!watcher.hasPending() || watcher.takeSettled(now, saved) == 0) return;
    if (choices.reloadMenu(kSetupScript)) {
        logMessage(g_errorLog, "Reloaded %s", kSetupScript);
    } else {
        logError(g_errorLog, "Reload of %s failed; the menu stays as it was", kSetupScript);
    }
}

void Engine::runScenePhase() {
    destroyDevices();
    if (commandLine.screenWidth > 0) {
        g_settings.screenwidth = commandLine.screenWidth;
        g_settings.screenheight = commandLine.screenHeight;
    }
    const int width = g_settings.screenwidth;
    const int height = g_settings.screenheight;
    createDevices(width, height, g_settings.stencilbits);

    ShowBuilder::Setup setup;
    setup.display = display.get();
    setup.input = input.get();
    setup.width = width;
    setup.height = height;
    setup.stencilBits = g_settings.stencilbits;
    setup.audio = capture.audio();
    setup.objectName = commandLine.objectName;
    setup.anisotropy = commandLine.anisotropy;
    const ShowBuilder builder(setup);
    std::unique_ptr<World> world = builder.build();
    quitFlag = window->pumpMessages();

    const ShowPlace begun = placeShow(*world, commandLine.startSeconds * 1000.0);
    clearStartFrames(world->renderContext());
    beginLoop("Scene", world->renderContext(), true);
    // The graph's target: the fixed frame time, else its default.
    world->setFrameProfile(&profile, commandLine.fixedFrameMs);
    ShowTransport transport({commandLine.edit, commandLine.fixedFrameMs});
    transport.place(begun.showMs, begun.frameMs);
    std::unique_ptr<ShowWatcher> watcher;
    if (commandLine.watchFiles) {
        // A reload places the new World where the next frame of the old one would have stood.
        watcher = std::make_unique<ShowWatcher>(
            world, builder, [this, &transport](World& w) { placeReloadedWorld(w, transport); },
            g_archive->archiveCount() > 0 ? kArchiveFile : nullptr);
        watcher->setSettings(settingsReload.get(), &g_settings);
    }
    do {
        if (isTurnLimitReached()) break;
        if (watcher) applyWatchedChanges(*watcher);
        const ShowTransport::Turn turn = transport.beginTurn();
        showMs = turn.showMs;
        world->frame(turn.frameMs);
        captureSceneTurn(*world, transport, watcher.get(), turn.fresh);
        input->setActive(window->isActive());
        swapBuffers();
        if (watcher) watcher->noteFrameShown();
        if (!quitFlag) quitFlag = window->pumpMessages();
        if (input->wasKeyPressed(kVkF3)) world->setFrameGraphShown(!world->isFrameGraphShown());
        applyTransport(world, transport, watcher.get(), endTurn(turn.fresh));
    } while (!quitFlag && !input->isKeyDown(kVkEscape) && !isTurnLimitReached());
    finishLoop("Scene");
    watcher.reset();
    world.reset();
}

// The first turn is given 0 ms, unless the show starts later on a fixed
// frame time: then it is the turn of a run from the start at that time,
// given the frame time, and the turns of its scene before it are played
// first without being shown. With a fixed frame time the show time is that
// turn's, a multiple of the frame time.
Engine::ShowPlace Engine::placeShow(World& world, double ms) {
    const float fixedMs = commandLine.fixedFrameMs;
    if (fixedMs > 0.0f) {
        const long turn = World::turnAt(static_cast<float>(ms / 1000.0), fixedMs);
        const long began = world.startAtTurn(turn, fixedMs);
        if (turn > 0) {
            logMessage(g_errorLog, "Starting at turn %ld: turns %ld to %ld are played unseen", turn, began, turn - 1);
        }
        for (long t = began; t < turn; ++t) world.frame(t == 0 ? 0.0f : fixedMs);
        return {static_cast<double>(turn) * static_cast<double>(fixedMs), turn > 0 ? fixedMs : 0.0f};
    }
    world.start(static_cast<float>(ms));
    return {ms, 0.0f};
}

void Engine::placeReloadedWorld(World& world, ShowTransport& transport) {
    // The next frame shows the transport's show time; a held (paused) frame
    // stays held, so a reload neither moves the show nor adds a frame.
    const ShowPlace place = placeShow(world, transport.showMs());
    transport.replace(place.frameMs);
    world.setFrameProfile(&profile, commandLine.fixedFrameMs);
    world.setMusicPaused(transport.isPaused());
}

void Engine::applyWatchedChanges(ShowWatcher& watcher) {
    // The time spent here is not show time: the turn's time leaves it out.
    const double before = timer->elapsedMs();
    watcher.applyChanges();
    heldMs += timer->elapsedMs() - before;
}

void Engine::captureSceneTurn(World& world, ShowTransport& transport, const ShowWatcher* watcher, bool fresh) {
    const char* failure = watcher ? watcher->errorText() : nullptr;
    const char* status =
        transport.statusText(world.currentScene(), measuredMs, watcher ? watcher->lastReloadText() : nullptr);
    if (commandLine.captureEditorText) world.drawEditorText(failure, status);
    if (fresh) captureTurn(world.renderContext());
    if (!commandLine.captureEditorText) world.drawEditorText(failure, status);
}

void Engine::applyTransport(std::unique_ptr<World>& world, ShowTransport& transport, ShowWatcher* watcher,
                            float turnMs) {
    const ShowTransport::Request request =
        transport.endTurn(input.get(), turnMs, world->timeline(), world->options().animSpeed);
    if (request.reload && watcher) {
        // The whole show again; the World may be replaced (and placed) here.
        const double before = timer->elapsedMs();
        watcher->reloadAll();
        heldMs += timer->elapsedMs() - before;
    }
    if (request.seek) {
        logMessage(g_errorLog, "Seeking to %.3f s", request.seekMs / 1000.0);
        const ShowPlace place = placeShow(*world, request.seekMs);
        transport.place(place.showMs, place.frameMs);
    }
    if (transport.isEnabled()) world->setMusicPaused(transport.isPaused());
}

void Engine::shutDown() {
    destroyDevices();
    capture.finish();
    releaseServices();
}
