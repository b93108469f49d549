#!/usr/bin/env python3
# Raw RTMP clients of the memory benchmark: publishers that never send a key frame, and one
# connection that uses ever new shared-object names. Each prints one line "key=value ...".
#   memory_attacks.py publishers PORT COUNT MEGABYTES_EACH
#   memory_attacks.py shared-objects PORT NAMES PROPERTY_BYTES
import os
import socket
import struct
import sys
import threading

CHUNK = 65535


def amf_string(text):
    data = text.encode()
    return b"\x02" + struct.pack(">H", len(data)) + data


def amf_number(value):
    return b"\x00" + struct.pack(">d", value)


def amf_object(entries):
    out = b"\x03"
    for key, value in entries:
        out += struct.pack(">H", len(key)) + key.encode() + value
    return out + b"\x00\x00\x09"


def message(channel, kind, stream, payload, timestamp=0, chunk=CHUNK):
    header = bytes([channel]) + struct.pack(">I", timestamp)[1:] + struct.pack(">I", len(payload))[1:]
    header += bytes([kind]) + struct.pack("<I", stream)
    out = [header, payload[:chunk]]
    for at in range(chunk, len(payload), chunk):
        out += [bytes([0xC0 | channel]), payload[at:at + chunk]]
    return b"".join(out)


class Reader(threading.Thread):
    """Reads what the server sends (so that its queue never fills), counts its shared-object
    messages and the messages that carry a given text."""

    def __init__(self, sock, watch=b""):
        super().__init__(daemon=True)
        self.sock, self.watch = sock, watch
        self.buffer = b""
        self.chunk = 128
        self.streams = {}
        self.found = 0
        self.closed = False
        self.replies = 0

    def need(self, n):
        while len(self.buffer) < n:
            data = self.sock.recv(1 << 16)
            if not data:
                raise EOFError
            self.buffer += data
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def run(self):
        try:
            while True:
                basic = self.need(1)[0]
                fmt, channel = basic >> 6, basic & 0x3F
                if channel == 0:
                    channel = 64 + self.need(1)[0]
                elif channel == 1:
                    extra = self.need(2)
                    channel = 64 + extra[0] + extra[1] * 256
                state = self.streams.setdefault(channel, {"length": 0, "type": 0, "data": b"", "ext": False})
                size = (11, 7, 3, 0)[fmt]
                header = self.need(size)
                if fmt < 3:
                    stamp = int.from_bytes(header[0:3], "big")
                    state["ext"] = stamp == 0xFFFFFF
                if fmt <= 1:
                    state["length"] = int.from_bytes(header[3:6], "big")
                    state["type"] = header[6]
                if state["ext"]:
                    self.need(4)
                left = state["length"] - len(state["data"])
                state["data"] += self.need(min(left, self.chunk))
                if len(state["data"]) < state["length"]:
                    continue
                data, state["data"] = state["data"], b""
                if state["type"] == 1 and len(data) == 4:
                    self.chunk = struct.unpack(">I", data)[0]
                if state["type"] in (16, 19):
                    self.replies += 1
                if self.watch and self.watch in data:
                    self.found += 1
        except (EOFError, OSError):
            self.closed = True


def connect(port, app="live"):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(b"\x03" + bytes(8) + os.urandom(1528))
    s = b""
    while len(s) < 1 + 2 * 1536:
        data = sock.recv(8192)
        if not data:
            raise EOFError("closed in the handshake")
        s += data
    sock.sendall(s[1:1537])
    sock.sendall(message(2, 1, 0, struct.pack(">I", CHUNK), chunk=128))
    command = amf_string("connect") + amf_number(1) + amf_object(
        [("app", amf_string(app)), ("tcUrl", amf_string(f"rtmp://127.0.0.1:{port}/{app}"))])
    sock.sendall(message(3, 20, 0, command))
    sock.sendall(message(3, 20, 0, amf_string("createStream") + amf_number(2) + b"\x05"))
    return sock


def publishers(port, count, megabytes):
    socks, readers = [], []
    for i in range(count):
        sock = connect(port)
        readers.append(Reader(sock, b"NetStream.Publish.Start"))
        readers[-1].start()
        publish = amf_string("publish") + amf_number(0) + b"\x05" + amf_string(f"nokey{i}") + amf_string("live")
        sock.sendall(message(8, 20, 1, publish))
        socks.append(sock)
    # Media before the answer to "publish" would be dropped.
    for _ in range(300):
        if all(reader.found or reader.closed for reader in readers):
            break
        threading.Event().wait(0.1)
    # Inter frames only (frame type 2, AVC), 64 KiB each, 40 ms apart.
    frame = bytes([0x27, 0x01, 0, 0, 0]) + bytes(65536 - 5)
    frames = megabytes * 16
    for n in range(frames):
        for sock in socks:
            sock.sendall(message(6, 9, 1, frame, timestamp=n * 40))
    started = sum(1 for reader in readers if reader.found)
    print(f"publishers={count} started={started} sent_each_MB={frames * len(frame) / (1 << 20):.0f}", flush=True)
    # Held open until told to leave (a line on standard input).
    sys.stdin.readline()
    for sock in socks:
        sock.close()


def shared_objects(port, names, property_bytes):
    sock = connect(port)
    reader = Reader(sock, b"SharedObject.ObjectCreationFailed")
    reader.start()
    value = amf_string("v" * property_bytes)
    batch = []
    for i in range(names):
        name = f"so{i}".encode()
        use = bytes([1]) + struct.pack(">I", 0)
        body = struct.pack(">H", 1) + b"p" + value
        change = bytes([3]) + struct.pack(">I", len(body)) + body
        payload = struct.pack(">H", len(name)) + name + struct.pack(">II", 0, 0) + bytes(4) + use + change
        batch.append(message(3, 19, 0, payload))
        if len(batch) == 256:
            sock.sendall(b"".join(batch))
            batch = []
    if batch:
        sock.sendall(b"".join(batch))
    # The refusals of the last names come after the others' answers.
    sock.sendall(message(3, 20, 0, amf_string("createStream") + amf_number(3) + b"\x05"))
    for _ in range(600):
        if reader.closed or reader.found >= names - 1024:
            break
        threading.Event().wait(0.1)
    print(f"names={names} replies={reader.replies} refused={reader.found} closed_by_server={int(reader.closed)}",
          flush=True)
    sys.stdin.readline()
    sock.close()


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "publishers":
        publishers(port, int(sys.argv[3]), int(sys.argv[4]))
    else:
        shared_objects(port, int(sys.argv[3]), int(sys.argv[4]))
