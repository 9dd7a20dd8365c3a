// The GTK 3 dialog host: each dialog is a top-level window whose controls are GTK widgets
// placed at their template rectangles, in pixels from the dialog units of the template's
// font. Widget signals become the User* actions of DialogHost.h.
#pragma once

#include "platform/win32/DialogHost.h"

// The base units of a dialog's font as Windows derives them: the average width of the 52
// letters and the line height, as GTK draws a label in that font (the family when it is
// installed, else sans-serif) at the screen's resolution.
DialogBaseUnits MeasureDialogFont(const char* family, int points);
// The pixel rectangle GTK gave a control, relative to its dialog's client area, or false
// when the control is not shown by the GTK host.
bool GtkDialogControlBounds(HWND control, DialogPixelRect* bounds);
