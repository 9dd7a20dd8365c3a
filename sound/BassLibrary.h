// Run-time binding of the audio library: its image, resource "BASS" 471, is written to
// a new temporary file (prefix "bas") in $TMPDIR, else in $XDG_RUNTIME_DIR, else into an
// anonymous memory file, loaded, and every entry point is bound by name into the
// pointers of namespace bass. The file is deleted as soon as the library is loaded.
#pragma once

#include "platform/audio/Bass.h"

class LogFile;

namespace bass {
#define FM_BASS_DECLARE_POINTER(name) extern decltype(&::name) name;
FM_BASS_ENTRY_POINTS(FM_BASS_DECLARE_POINTER)
#undef FM_BASS_DECLARE_POINTER
} // namespace bass

// True when the library is loaded and every entry point bound. On any failure (no
// resource, nowhere to load it from, an entry point missing) it writes why to log (when
// given) and to the standard error stream, leaves nothing loaded and no file behind,
// and returns false.
bool LoadBassLibrary(LogFile* log);
// When a library is loaded: FreeLibrary it and forget the module.
void UnloadBassLibrary();
bool BassLibraryLoaded();
