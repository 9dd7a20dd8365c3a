/*
 * Keeps a text log whose lines are flushed one by one, so those written survive a crash; Open must
 * succeed before Write has any effect, and Close ends the file.
 */
#include "core/LogFile.h"

#include "platform/win32/MessageBox.h"

void LogFile::Open(const char* path) {
    if (!enabled) return;
    Close();
    stream.open(path, std::ios::out | std::ios::trunc);
    if (!stream.is_open()) {
        stream.clear();
        MessageBoxA(nullptr, "Warning", "Cant create log  file", MB_OK);
        return;
    }
    // Uses WriteLine because Write refuses until open is set.
    WriteLine("Log started");
    WriteLine("");
    open = true;
}

void LogFile::Write(const char* text) {
    if (!enabled || !open) return;
    WriteLine(text);
}

void LogFile::Close() {
    if (!enabled || !open) return;
    WriteLine("");
    WriteLine("Log finished");
    stream.close();
    open = false;
}

void LogFile::WriteLine(const char* text) {
    stream << text << '\n';
    stream.flush();
}
