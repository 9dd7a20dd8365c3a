// The audio library's error code of the calling thread, read by BASS_ErrorGetCode.
#pragma once

void SetBassError(int code);
