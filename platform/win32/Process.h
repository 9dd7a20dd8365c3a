// The process's Win32-shaped identity: the command line as one string, rebuilt from
// main's arguments, and the version query, which reports a Windows NT platform.
#pragma once

#include "platform/win32/Win32Types.h"

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// Joins the arguments with blanks as Windows passes them, quoting those that hold a
// blank or are empty; GetCommandLineA returns the result.
void SetCommandLineFromArguments(int argc, char** argv);
LPSTR GetCommandLineA();
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Loads a Windows system component (such as "MPR.DLL") from the system folder only,
// never through the library search path. This platform has none of them: null.
HMODULE LoadSystemLibraryA(LPCSTR name);
