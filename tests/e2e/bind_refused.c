// Loaded with LD_PRELOAD by the end-to-end tests: every IPv4 bind fails as if the
// address were taken, so the program's start-up meets a server that cannot bind.
#define _GNU_SOURCE
#include <errno.h>
#include <dlfcn.h>
#include <sys/socket.h>

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    if (address != 0 && address->sa_family == AF_INET) {
        errno = EADDRINUSE;
        return -1;
    }
    int (*real)(int, const struct sockaddr*, socklen_t) =
        (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    return real(fd, address, length);
}
