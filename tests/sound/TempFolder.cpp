/*
 * Redirects temporary files by changing the TMPDIR variable of the whole process between
 * construction and destruction. Objects that overlap must end in reverse order of creation, since
 * each puts back the value it found.
 */
#include "tests/sound/TempFolder.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <system_error>

TempFolder::TempFolder() {
    if (const char* old = std::getenv("TMPDIR")) saved = old, hadSaved = true;
    char pattern[] = "/tmp/fm_sound_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    setenv("TMPDIR", path.c_str(), 1);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    // An unset TMPDIR is unset again, not left as an empty string.
    if (hadSaved)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> TempFolder::Files() const {
    return FilesIn(path);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}
