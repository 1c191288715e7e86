#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace common {

// Opens `path` (open(2) `flags`, close-on-exec added) without ever waiting: a FIFO would
// hold open() until a peer opens its other end, and its reads until one writes. Only a
// regular file or a folder is opened; anything else (a FIFO, a socket, a device) holds
// no content of its own and fails with EINVAL. The descriptor keeps O_NONBLOCK, which
// regular files and folders ignore. `status`, when given, receives the opened file's
// status. Returns the descriptor, or -1 with errno set; an interrupted open is repeated.
int open_without_waiting(char const* path, int flags, mode_t mode = 0,
                         struct stat* status = nullptr);

}  // namespace common
