#include "common/open_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace common {

int open_without_waiting(char const* path, int flags, mode_t mode, struct stat* status) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // What a FIFO without a reader and a socket answer to an open for writing.
        if (errno == ENXIO) errno = EINVAL;
        return -1;
    }
    struct stat own;
    if (status == nullptr) status = &own;
    int error = 0;
    if (::fstat(fd, status) != 0) {
        error = errno;
    } else if (!S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode)) {
        error = EINVAL;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace common
