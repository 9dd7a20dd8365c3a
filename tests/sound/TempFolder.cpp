#include "tests/sound/TempFolder.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

TempFolder::TempFolder() {
    if (const char* old = std::getenv("TMPDIR")) saved = old, hadSaved = true;
    char pattern[] = "/tmp/fm_sound_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    setenv("TMPDIR", path.c_str(), 1);
}

TempFolder::~TempFolder() {
    for (const std::string& name : Files())
        unlink((path + "/" + name).c_str());
    rmdir(path.c_str());
    if (hadSaved)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> TempFolder::Files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}
