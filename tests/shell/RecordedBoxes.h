// A message-box host for shell tests that records what it is asked to show.
#pragma once

#include "platform/win32/MessageBox.h"

#include <string>
#include <vector>

// The boxes shown while RecordBoxes is the host, as "caption: text", and their types.
inline std::vector<std::string> recordedBoxes;
inline std::vector<UINT> recordedBoxTypes;

inline int RecordBoxes(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    recordedBoxes.push_back(std::string(caption) + ": " + text);
    recordedBoxTypes.push_back(type);
    return IDOK;
}

inline void ClearRecordedBoxes() {
    recordedBoxes.clear();
    recordedBoxTypes.clear();
}
