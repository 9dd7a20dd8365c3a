// One saver per display: an exclusive lock on a file, held for the holder's lifetime.
// Looking for another instance's windows leaves a moment between two starts in which
// neither sees the other; taking a lock does not.
#pragma once

#include <string>

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on the file at path, made when missing, and holds it until this object
    // goes (keep) or lets it go at once (to ask only whether another holds it). False when
    // another holder has it; a file that cannot be opened is no sign of one.
    bool Take(const std::string& path, bool keep);

private:
    int fd = -1;
};
