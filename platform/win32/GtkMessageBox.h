// The message-box host of the program: a modal GTK message dialog that stands above
// the saver's windows (they let go of the keyboard and pointer meanwhile) and that a
// close signal ends as well as its button. Without a display the text goes to the
// standard error stream, so a box never leaves the program hanging.
#pragma once

#include "platform/win32/MessageBox.h"

int GtkMessageBoxHost(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
