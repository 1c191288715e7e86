// The least a server of our design can do, for benchmarks: one listener thread, one
// new detached thread per connection, one receive, then a fixed 4 KiB answer from
// memory with the same three headers as ours, and the connection is closed. No files,
// no paths, no checks. Prints the port on standard output, then serves until killed.
#define _GNU_SOURCE  // accept4

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

enum { body_size = 4096 };

static char head[128];
static size_t head_size;
static char body[body_size];

static void* answer(void* argument) {
    int const connection = (int)(intptr_t)argument;
    char request[8192];
    if (recv(connection, request, sizeof request, 0) >= 0) {
        struct iovec parts[2] = {{head, head_size}, {body, body_size}};
        struct msghdr message = {.msg_iov = parts, .msg_iovlen = 2};
        size_t left = head_size + body_size;
        while (left > 0) {
            ssize_t const sent = sendmsg(connection, &message, MSG_NOSIGNAL);
            if (sent <= 0) break;
            left -= (size_t)sent;
            size_t done = (size_t)sent;
            while (message.msg_iovlen > 0 && done >= message.msg_iov->iov_len) {
                done -= message.msg_iov->iov_len;
                ++message.msg_iov;
                --message.msg_iovlen;
            }
            if (message.msg_iovlen > 0) {
                message.msg_iov->iov_base = (char*)message.msg_iov->iov_base + done;
                message.msg_iov->iov_len -= done;
            }
        }
    }
    close(connection);
    return NULL;
}

int main(void) {
    head_size = (size_t)snprintf(head, sizeof head,
                                 "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: %d\r\nConnection: close\r\n\r\n",
                                 body_size);
    memset(body, 'k', sizeof body);

    int const listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int const on = 1;
    struct sockaddr_in address = {.sin_family = AF_INET};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
        perror("thread_per_connection");
        return 1;
    }
    printf("%u\n", (unsigned)ntohs(address.sin_port));
    fflush(stdout);

    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    for (;;) {
        int const connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (connection < 0) continue;
        pthread_t thread;
        if (pthread_create(&thread, &detached, answer, (void*)(intptr_t)connection) != 0) {
            close(connection);
        }
    }
}
