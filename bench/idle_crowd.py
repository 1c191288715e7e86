"""Holds COUNT idle connections to 127.0.0.1:PORT open: connected, sending nothing.

Prints "ready" once all are connected, then keeps the crowd whole until it is killed:
a connection that the server closes (ours closes idle ones after 10 seconds) is opened
again at once.
"""
import resource
import selectors
import socket
import sys


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = count + 64
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
    crowd = selectors.DefaultSelector()

    def join():
        connection = socket.create_connection(('127.0.0.1', port))
        crowd.register(connection, selectors.EVENT_READ)

    for _ in range(count):
        join()
    print('ready', flush=True)
    while True:
        for key, _ in crowd.select():
            crowd.unregister(key.fileobj)
            key.fileobj.close()
            join()


if __name__ == '__main__':
    main()
