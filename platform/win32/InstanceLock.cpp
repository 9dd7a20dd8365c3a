/*
 * Takes the lock with flock on an open descriptor, so closing that descriptor is what releases it.
 */
#include "platform/win32/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::~InstanceLock() {
    if (fd >= 0) close(fd);
}

bool InstanceLock::Take(const std::string& path, bool keep) {
    if (fd >= 0) return true;
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return true;
    int locked;
    do {
        locked = flock(file, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // Only EWOULDBLOCK proves another holder; after other lock failures Take returns true and
    // holds nothing.
    const bool heldElsewhere = locked != 0 && errno == EWOULDBLOCK;
    if (locked != 0 || !keep) {
        close(file);
        return !heldElsewhere;
    }
    fd = file;
    return true;
}
