#!/usr/bin/env python3
"""Small network probes for lab tests. Run them inside a lab namespace
(lab_exec NAME python3 netprobe.py ...), never in the machine's own.

  udp-listen PORT [--reply-from ADDR ...] [--seconds S]
      bind 0.0.0.0:PORT, print "GOT <source ip>:<port> <text>" for every
      datagram and answer it with "<text> from <ADDR>" once from a socket
      bound to each ADDR:PORT
  udp-send BIND_ADDR:PORT DEST:PORT TEXT [--broadcast] [--expect N] [--seconds S]
      send TEXT and print "REPLY <source ip>:<port> <text>" for each answer
      until N answers came or S seconds passed
  tcp-listen PORT
      accept and close connections on 0.0.0.0:PORT until killed
  connect ADDR PORT [--seconds S]
      print "ok" when a TCP connection is made, else the errno name or
      "timeout"
  ping ADDR [--seconds S]
      one ICMP echo through an ICMP datagram socket; prints "ok", the errno
      name or "timeout". The kernel puts the socket's port into the echo
      identifier, so the reply is matched by its sequence number.
"""
import argparse
import errno
import os
import select
import socket
import struct
import sys
import time


def say(line):
    print(line, flush=True)


def endpoint(text):
    host, port = text.rsplit(":", 1)
    return host, int(port)


def errno_name(err):
    return errno.errorcode.get(err.errno, str(err.errno)) if err.errno else str(err)


def udp_listen(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", args.port))
    repliers = []
    for addr in args.reply_from:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((addr, args.port))
        repliers.append((addr, s))
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener], [], [], 0.1)
        if not ready:
            continue
        data, source = listener.recvfrom(2048)
        text = data.decode(errors="replace")
        say(f"GOT {source[0]}:{source[1]} {text}")
        for addr, s in repliers:
            s.sendto(f"{text} from {addr}".encode(), source)


def udp_send(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if args.broadcast:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(endpoint(args.bind))
    s.sendto(args.text.encode(), endpoint(args.dest))
    deadline = time.monotonic() + args.seconds
    count = 0
    while count < args.expect and time.monotonic() < deadline:
        ready, _, _ = select.select([s], [], [], 0.05)
        if ready:
            data, source = s.recvfrom(2048)
            say(f"REPLY {source[0]}:{source[1]} {data.decode(errors='replace')}")
            count += 1


def tcp_listen(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", args.port))
    s.listen(16)
    while True:
        conn, _ = s.accept()
        conn.close()


def connect(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(args.seconds)
    try:
        s.connect((args.addr, args.port))
        say("ok")
    except socket.timeout:
        say("timeout")
    except OSError as err:
        say(errno_name(err))


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def ping(args):
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_ICMP)
    except OSError as err:
        say(errno_name(err))
        return
    sequence = os.getpid() & 0xFFFF
    header = struct.pack("!BBHHH", 8, 0, 0, 0, sequence)
    payload = b"lab ping"
    packet = struct.pack("!BBHHH", 8, 0, checksum(header + payload), 0, sequence) + payload
    try:
        s.sendto(packet, (args.addr, 0))
    except OSError as err:
        say(errno_name(err))
        return
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([s], [], [], 0.05)
        if not ready:
            continue
        try:
            data, source = s.recvfrom(2048)
        except OSError as err:
            say(errno_name(err))
            return
        kind, _, _, _, seq = struct.unpack("!BBHHH", data[:8])
        if kind == 0 and seq == sequence and source[0] == args.addr:
            say("ok")
            return
    say("timeout")


def main():
    parser = argparse.ArgumentParser(description="lab network probes")
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("udp-listen")
    p.add_argument("port", type=int)
    p.add_argument("--reply-from", action="append", default=[])
    p.add_argument("--seconds", type=float, default=30.0)
    p.set_defaults(run=udp_listen)

    p = sub.add_parser("udp-send")
    p.add_argument("bind")
    p.add_argument("dest")
    p.add_argument("text")
    p.add_argument("--broadcast", action="store_true")
    p.add_argument("--expect", type=int, default=1)
    p.add_argument("--seconds", type=float, default=2.0)
    p.set_defaults(run=udp_send)

    p = sub.add_parser("tcp-listen")
    p.add_argument("port", type=int)
    p.set_defaults(run=tcp_listen)

    p = sub.add_parser("connect")
    p.add_argument("addr")
    p.add_argument("port", type=int)
    p.add_argument("--seconds", type=float, default=1.0)
    p.set_defaults(run=connect)

    p = sub.add_parser("ping")
    p.add_argument("addr")
    p.add_argument("--seconds", type=float, default=1.0)
    p.set_defaults(run=ping)

    args = parser.parse_args()
    args.run(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
