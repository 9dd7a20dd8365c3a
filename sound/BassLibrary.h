// Run-time binding of the audio library: its image, resource "BASS" 471, is written to
// a new temporary file (prefix "bas"), loaded, and every entry point is bound by name
// into the pointers of namespace bass. Unloading frees it and deletes the file.
#pragma once

#include "platform/audio/Bass.h"

class LogFile;

namespace bass {
#define FM_BASS_DECLARE_POINTER(name) extern decltype(&::name) name;
FM_BASS_ENTRY_POINTS(FM_BASS_DECLARE_POINTER)
#undef FM_BASS_DECLARE_POINTER
} // namespace bass

// True when the library is loaded and every entry point bound. On any failure (no
// resource, no temporary file, not loadable, an entry point missing) it writes why to
// log (when given), leaves nothing loaded and no file behind, and returns false.
bool LoadBassLibrary(LogFile* log);
// When a library is loaded: FreeLibrary it, forget the module and delete the file.
void UnloadBassLibrary();
bool BassLibraryLoaded();
// The temporary file of the loaded library; empty when none is loaded.
const char* BassLibraryPath();
