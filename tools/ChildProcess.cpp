/*
 * Runs external programs through posix_spawn without a shell, in two ways. A ChildProcess keeps
 * one background child: start ends any previous child, spawns the new one with its output appended
 * to a log file, and records the pid. poll, wait and kill reap the child through waitpid, and the
 * destructor kills it. capture instead runs a program to its end through a pipe and returns its
 * output. Both find the program with locate and pass the tool's environment, merged with any
 * extras, as null-terminated pointer arrays.
 */
#include "tools/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/SpawnAttributes.h"
#include "platform/VideoPipe.h"

extern char** environ;

namespace {

// The tool's environment with the given variables replaced or added.
std::vector<std::string> mergedEnvironment(const ChildProcess::Environment& extra) {
    // A variable is replaced only on an exact name followed by '=', so an extra LANG replaces
    // LANG=C but keeps LANGUAGE. Extras are appended in their given order: {HOME=/h, LANG=C} with
    // {LANG, de} gives {HOME=/h, LANG=de}.
    std::vector<std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : extra) {
            if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') replaced = true;
        }
        if (!replaced) merged.emplace_back(*e);
    }
    for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
    return merged;
}

// The pointers point into strings, so the strings must stay alive and unchanged until the spawn.
// The final null ends the list, as posix_spawn expects.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts path with argv and envp; the child's stdin is /dev/null, its stdout
// goes to outFd (and its stderr too when errToOut). Returns the pid or -1
// with errno's text in error.
pid_t spawnWith(const std::string& path, std::vector<char*>& argv, std::vector<char*>& envp, int outFd, bool errToOut,
                std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errToOut) posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    const SpawnAttributes attributes;  // nothing blocked, SIGPIPE at its default
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, path.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno, hence strerror(result).
    if (result != 0) {
        *error = std::strerror(result);
        return -1;
    }
    return pid;
}

// Shell-style status: an exit code as it stands, a signal as 128 plus its number (SIGKILL, 9,
// gives 137), and anything else as 1.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

}  // namespace

ChildProcess::~ChildProcess() { kill(); }

std::string ChildProcess::locate(const std::string& program) {
    if (program.empty()) return "";
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    return VideoPipe::findProgram(program.c_str(), path ? path : "/usr/local/bin:/usr/bin:/bin");
}

bool ChildProcess::start(const std::vector<std::string>& arguments, const Environment& environment,
                         const std::string& logFile) {
    // Any running child is killed and reaped first, and the status and error are reset, so a
    // failed start leaves status() at -1.
    kill();
    exitStatus = -1;
    errorText.clear();
    const std::string path = arguments.empty() ? "" : locate(arguments[0]);
    if (path.empty()) {
        errorText = arguments.empty() ? "no program" : arguments[0] + " was not found";
        return false;
    }
    // With O_CLOEXEC, the child gets this file only as the copies dup2 makes on 1 and 2; the
    // parent closes its own copy right after spawning.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        errorText = logFile + ": " + std::strerror(errno);
        return false;
    }
    // These copies live past the spawn, since argv and envp point into them.
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointersTo(args);
    std::vector<char*> envp = pointersTo(env);
    pid = spawnWith(path, argv, envp, log, true, &errorText);
    ::close(log);
    if (pid < 0) errorText = path + " cannot be started (" + errorText + ")";
    return pid > 0;
}

void ChildProcess::noteEnd(int waitStatus) {
    exitStatus = statusOf(waitStatus);
    pid = -1;
}

bool ChildProcess::poll() {
    if (pid <= 0) return true;
    int waitStatus = 0;
    const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
    if (done == pid) noteEnd(waitStatus);
    else if (done < 0 && errno != EINTR) noteEnd(1 << 8);
    return pid <= 0;
}

void ChildProcess::wait() {
    while (pid > 0) {
        int waitStatus = 0;
        const pid_t done = ::waitpid(pid, &waitStatus, 0);
        if (done == pid) noteEnd(waitStatus);
        else if (done < 0 && errno != EINTR) noteEnd(1 << 8);
    }
}

void ChildProcess::kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    wait();
}

std::string ChildProcess::capture(const std::vector<std::string>& arguments, int* status, std::string* error) {
    *status = -1;
    const std::string path = arguments.empty() ? "" : locate(arguments[0]);
    if (path.empty()) {
        *error = arguments.empty() ? "no program" : arguments[0] + " was not found on PATH";
        return "";
    }
    int out[2];
    // Both ends close on exec, so the child keeps only the write end that dup2 places on its
    // stdout.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return "";
    }
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = mergedEnvironment({});
    std::vector<char*> argv = pointersTo(args);
    std::vector<char*> envp = pointersTo(env);
    const pid_t child = spawnWith(path, argv, envp, out[1], false, error);
    ::close(out[1]);
    std::string text;
    if (child > 0) {
        char buffer[4096];
        // The output is read to its end before waiting, so a child that writes more than the pipe
        // holds cannot block while the tool waits for it.
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
        int waitStatus = 0;
        while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        *status = statusOf(waitStatus);
    } else {
        *error = path + " cannot be started (" + *error + ")";
    }
    ::close(out[0]);
    return text;
}
