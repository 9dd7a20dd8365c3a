// The multimedia timer: milliseconds from a monotonic clock, wrapping at 2^32.
#pragma once

#include "platform/win32/Win32Types.h"

DWORD timeGetTime();
