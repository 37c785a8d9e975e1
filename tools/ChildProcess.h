// ChildProcess: one program run by the render command, started without a
// shell from an argument vector (so every argument, a file name included,
// reaches the program as it stands), with standard input from /dev/null,
// standard output and error appended to a log file or read back through a
// pipe, and a few environment variables set on top of the tool's own. The
// program is found on PATH unless its name holds a slash. Owned by the
// caller; one thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class ChildProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] with the rest as its arguments; its output goes to
    // logFile (made or appended to). False, with the reason in error(), when
    // it cannot be started.
    bool start(const std::vector<std::string>& arguments, const Environment& environment, const std::string& logFile);
    // True once the program has ended (status() then says how); never blocks.
    bool poll();
    // Waits for the end.
    void wait();
    // Ends a running program (SIGKILL) and waits for it.
    void kill();
    bool isRunning() const { return pid > 0; }
    // Exit status, or 128 + signal for a program ended by a signal; -1 before the end.
    int status() const { return exitStatus; }
    const std::string& error() const { return errorText; }

    // Runs the program to its end and returns its standard output (its
    // standard error goes to the tool's); status() as above, -1 when it
    // could not be started (error() says why).
    static std::string capture(const std::vector<std::string>& arguments, int* status, std::string* error);
    // The path of program: itself when it holds a slash, else the first
    // executable file of that name on PATH; "" when none.
    static std::string locate(const std::string& program);

private:
    void noteEnd(int waitStatus);

    pid_t pid = -1;
    int exitStatus = -1;
    std::string errorText;
};
