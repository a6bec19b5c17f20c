#!/usr/bin/python3
"""Prints a free loopback port pair (port, port + 1) for the device link, below the ephemeral range,
so that programs run side by side on one machine do not take each other's link."""
import random
import socket
import sys


def free_port_pair(tries=200):
    for _ in range(tries):
        port = random.randrange(20000, 32760, 2)
        taken = []
        try:
            for p in (port, port + 1):
                s = socket.socket()
                taken.append(s)
                s.bind(("127.0.0.1", p))
            return port
        except OSError:
            pass
        finally:
            for s in taken:
                s.close()
    return None


if __name__ == "__main__":
    found = free_port_pair()
    if found is None:
        sys.exit(1)
    print(found)
