// The progress log of one run: plain lines, each written and flushed at once.
// A complete file reads "Log started", an empty line, the lines, an empty line,
// "Log finished". Nothing touches the disk while enabled is false.
#pragma once

#include <fstream>

class LogFile {
public:
    LogFile() = default;

    // Creates or truncates the file; a log already open is finished first.
    void Open(const char* path);
    void Write(const char* text);
    void Close();
    bool IsOpen() const { return open; }

    bool enabled = true; // set by the owner before Open

private:
    void WriteLine(const char* text);

    std::ofstream stream;
    bool open = false;
};
