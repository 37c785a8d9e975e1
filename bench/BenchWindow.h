// BenchWindow: the offscreen window and GL context (32-bit colour, 24-bit
// depth, 8-bit stencil) that the drawing benchmarks run in. When none can be
// made the benchmark is marked skipped with the reason and ok() is false.
// Whatever draws in the context must be gone before this is destroyed.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

class AppWindow;
class DisplayDevice;

class BenchWindow {
public:
    BenchWindow(benchmark::State& state, int width, int height);
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    bool ok() const { return ready; }

private:
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<DisplayDevice> display;
    bool ready = false;
};
