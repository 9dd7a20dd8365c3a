// The program's entry point as Windows calls it.
#pragma once

#include "platform/win32/Win32Types.h"

// 0 for every normal end and for the quiet refusal beside another instance, 1 after an
// error box (at start-up, in the run, or for settings that could not be saved).
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
