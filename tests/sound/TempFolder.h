// Points $TMPDIR at a fresh folder for one test, lists what is left in it, and removes it
// whole at the end.
#pragma once

#include <string>
#include <vector>

// The names in folder, but those that begin with ".".
std::vector<std::string> FilesIn(const std::string& folder);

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
