// Processes for the system tests: spawning a program with extra environment, waiting
// for its exit with a limit, and a private Xvfb on a free display number.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The child gets the caller's environment with the variables of environment in place of
// its own, and dies with the test, so a test that fails hard leaves no saver or server
// behind; quiet sends its output to /dev/null, so that it holds no pipe of the caller.
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** e = environ; *e; ++e) {
        const std::string inherited = *e;
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        bool overridden = false;
        for (const std::string& v : environment)
            overridden = overridden || v.rfind(name, 0) == 0;
        if (!overridden) variables.push_back(inherited);
    }
    std::vector<char*> envp;
    for (const std::string& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (quiet) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The exit status (128 + the signal for a killed process), or nothing when the process
// still runs after the limit.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// Xvfb picks a free display number itself (-displayfd) and reports it.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // False when Xvfb is missing or did not come up.
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = Spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            {}, true);
        close(fds[1]);
        char number[32] = {};
        std::size_t got = 0;
        while (pid > 0 && got < sizeof number - 1 && !std::strchr(number, '\n')) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        if (!std::strchr(number, '\n')) return false;
        name = ":" + std::string(number, std::strcspn(number, "\n"));
        return true;
    }

    pid_t pid = -1;
    std::string name;
};

// Starts the test's X server. Without one the system tests cannot run: under CI (the
// variable CI set) that fails the test, elsewhere it is skipped.
#define START_XVFB_OR_STOP(server)                                                                          \
    do {                                                                                                     \
        if (!(server).Start()) {                                                                             \
            if (std::getenv("CI")) FAIL() << "Xvfb did not start under CI";                                  \
            GTEST_SKIP() << "Xvfb is not installed or did not start";                                        \
        }                                                                                                    \
    } while (false)
