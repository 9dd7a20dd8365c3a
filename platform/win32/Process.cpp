/*
 * Keeps one process-wide command line and answers version queries with fixed numbers.
 * GetCommandLineA hands out the string's own buffer, so a later SetCommandLineFromArguments may
 * invalidate pointers obtained before it.
 */
#include "platform/win32/Process.h"

#include <cstring>
#include <string>

namespace {

std::string commandLine;

} // namespace

void SetCommandLineFromArguments(int argc, char** argv) {
    commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        if (i > 0) commandLine += ' ';
        const bool quote = *argument == '\0' || std::strpbrk(argument, " \t") != nullptr;
        if (quote) commandLine += '"';
        commandLine += argument;
        if (quote) commandLine += '"';
    }
}

LPSTR GetCommandLineA() {
    return commandLine.data();
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in the size beforehand; a smaller one fails and leaves the record
    // unchanged.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

HMODULE LoadSystemLibraryA(LPCSTR) {
    return nullptr;
}
