// The configuration dialog (template 2003) and the About box (template 235): control ids
// and the dialog procedures, which reach the application through CurrentSaverApp.
#pragma once

#include "platform/win32/Dialogs.h"

namespace ConfigControl {
constexpr int VideoMode = 1011;
constexpr int UseDesktopSettings = 1012;
constexpr int MasterVolume = 1020;
constexpr int EnableMusic = 1021;
constexpr int EnableSfx = 1022;
constexpr int MasterVolumeLabel = 1023;
constexpr int ShowTime = 1043;
constexpr int ShowFps = 1044;
constexpr int ExitOnMouseMove = 1045;
constexpr int Gamma = 1046;
constexpr int Antialiasing = 1047;
constexpr int Visit = 1061;
constexpr int About = 1062;
constexpr int RestoreDefaults = 1063;
constexpr int GammaLabel = 1106;
constexpr int Clock24h = 1110;
constexpr int Clock12h = 1111;
constexpr int MoreGrass = 1112; // addressed by LandscapeApp, not part of template 2003
} // namespace ConfigControl

constexpr WORD ConfigDialogTemplate = 2003;
constexpr WORD AboutDialogTemplate = 235;
// The caption by which another instance finds the open dialog.
inline constexpr const char* ConfigDialogCaption = "Fernmoor 3D Screensaver Configuration";
// The maker's home page, opened by "Visit...".
inline constexpr const char* MakerHomePage = "https://www.kestrel-studio.example/";

INT_PTR ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
