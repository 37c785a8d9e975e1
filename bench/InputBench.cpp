// Input polling: the work of one keyboard poll (256 key states, held list,
// press queue) and one mouse poll, as the polling threads do them every 20
// and 10 ms, and the key mapping the event pump does per key event.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "platform/InputDevice.h"
#include "platform/VirtualInput.h"

static void BM_KeyboardPoll(benchmark::State& state) {
    VirtualInput& keys = VirtualInput::instance();
    keys.releaseAllKeys();
    for (int i = 0; i < state.range(0); ++i) keys.setKey('A' + i, true);
    InputDevice device(640, 480, InputDevice::Polling::kManual);
    device.setKeyRepeat(true, 50, 0);
    uint8_t buffer[InputDevice::kKeyListCapacity];
    for (auto _ : state) {
        device.pollKeyboard();
        benchmark::DoNotOptimize(device.takePressedKeys(buffer));
    }
    keys.releaseAllKeys();
}
BENCHMARK(BM_KeyboardPoll)->Arg(0)->Arg(4);

static void BM_MousePoll(benchmark::State& state) {
    VirtualInput& keys = VirtualInput::instance();
    InputDevice device(640, 480, InputDevice::Polling::kManual);
    device.setMouseMode(0.75f, true, true, true);
    for (auto _ : state) {
        keys.moveCursor(3, -2);
        device.pollMouse();
        benchmark::DoNotOptimize(device.mousePosition());
    }
}
BENCHMARK(BM_MousePoll);

static void BM_KeyMapping(benchmark::State& state) {
    const SDL_Keycode keys[] = {SDLK_a, SDLK_F1, SDLK_RETURN, SDLK_LSHIFT, SDLK_COMMA, 0xE9};
    for (auto _ : state) {
        for (SDL_Keycode key : keys) benchmark::DoNotOptimize(VirtualInput::virtualKeyOfKey(key, SDL_SCANCODE_Q));
    }
}
BENCHMARK(BM_KeyMapping);
