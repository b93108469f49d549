#!/usr/bin/env python3
# Clients that stop reading: RTMP players of a VOD file and HTTP GETs of a segment, each with a
# small receive buffer, that never read a byte after their request. Prints "ready" once all have
# asked, and leaves on a line on standard input.
#   stalled_readers.py RTMP_PORT HTTP_PORT COUNT CLIP SEGMENT
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../rtmp/bench"))
from memory_attacks import amf_number, amf_string, connect, message  # noqa: E402

SMALL = 4096


def rtmp_player(port, clip):
    sock = connect(port, "vod")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL)
    play = amf_string("play") + amf_number(0) + b"\x05" + amf_string(clip) + amf_number(-2)
    sock.sendall(message(8, 20, 1, play))
    return sock


def http_client(port, path):
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL)
    sock.connect(("127.0.0.1", port))
    sock.sendall(f"GET /{path} HTTP/1.0\r\n\r\n".encode())
    return sock


def main():
    rtmp, http, count, clip, segment = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    players = [rtmp_player(rtmp, clip) for _ in range(count)]
    gets = [http_client(http, segment) for _ in range(count)]
    print("ready", flush=True)
    sys.stdin.readline()
    for sock in players + gets:
        sock.close()


if __name__ == "__main__":
    main()
