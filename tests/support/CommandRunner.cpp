/*
 * Runs a subcommand function with a built argv while capturing standard output through googletest.
 */
#include "support/CommandRunner.h"

#include <gtest/gtest.h>

#include <cstdio>

int CommandRunner::operator()(Command command, std::vector<std::string> args, std::string* out) const {
    std::vector<char*> argv;
    // argv points into the by-value copy args, which lives until the call returns.
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int status = command(static_cast<int>(argv.size()), argv.data());
    // Flushes C stdio buffers so everything the command printed is in the capture before it ends.
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return status;
}
