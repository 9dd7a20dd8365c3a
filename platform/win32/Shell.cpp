// Starts the opener in a grandchild process, so that nothing is left to reap: the child
// forks the opener, reports through a pipe whether exec worked, and exits at once.
#include "platform/win32/Shell.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

HINSTANCE Result(int code) {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(code));
}

// In the grandchild: the write end closes on a successful exec; a failed one writes a byte.
[[noreturn]] void ExecOpener(const char* file, int report) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(file), nullptr};
    execvp(program, argv);
    const char failed = 1;
    (void)!write(report, &failed, 1);
    _exit(127);
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
    if (verb && std::strcmp(verb, "open") != 0) return Result(SE_ERR_NOASSOC);
    if (!file || !*file) return Result(SE_ERR_FNF);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Result(SE_ERR_FNF);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t opener = fork();
        if (opener == 0) ExecOpener(file, report[1]);
        if (opener < 0) {
            const char failed = 1;
            (void)!write(report[1], &failed, 1);
        }
        _exit(0);
    }
    close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        char failed = 0;
        ssize_t n;
        while ((n = read(report[0], &failed, 1)) < 0 && errno == EINTR) {
        }
        started = n == 0;
    }
    close(report[0]);
    return Result(started ? 42 : SE_ERR_FNF);
}
