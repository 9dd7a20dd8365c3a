// Points $TMPDIR at a fresh folder for one test, and lists what is left in it.
#pragma once

#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path; }
    std::vector<std::string> Files() const;

private:
    std::string path, saved;
    bool hadSaved = false;
};
