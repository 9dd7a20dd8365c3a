// The show's own default-pool objects across a device reset: the cross-fade's snapshot
// target and its depth surface, which Direct3D will not keep through a Reset.
#include "shell/LandscapeApp.h"

void LandscapeApp::InvalidateDeviceObjects() {
    // A refused Reset is tried again, and this runs again before it with the fade already gone.
    if (fade.active) fadeToRestore = true;
    fade.Release();
}

void LandscapeApp::RestoreDeviceObjects(IDirect3DDevice8* restored) {
    if (!fadeToRestore) return;
    fadeToRestore = false;
    fade.Create(restored, presentParameters.BackBufferFormat, presentParameters.AutoDepthStencilFormat);
}
