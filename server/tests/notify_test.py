#!/usr/bin/env python3
"""The server tells systemd (Type=notify) through NOTIFY_SOCKET: READY=1 only once its port and
its metrics listener accept connections, once, and STOPPING=1 at SIGTERM, before it exits 0.

    notify_test.py VOXSERVER DEMO_CAMPAIGN

The test binds the datagram socket systemd would. When READY=1 arrives the server is frozen
(SIGSTOP) before the ports are tried, so a READY sent before the listeners exist cannot pass by
luck of timing."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def notices(receiver, seconds):
    """The states of the datagrams arriving within seconds, each a dict of its lines."""
    received = []
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        receiver.settimeout(left)
        try:
            data = receiver.recv(4096)
        except socket.timeout:
            break
        received.append(dict(line.split("=", 1) for line in data.decode().splitlines() if "=" in line))
        if "READY" in received[-1] or "STOPPING" in received[-1]:
            break
    return received


def main():
    voxserver, campaign = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    db = os.path.join(work, "v.db")
    subprocess.run([voxserver, "publish", "--db", db, campaign], check=True, stdout=subprocess.DEVNULL)
    receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    receiver.bind(os.path.join(work, "notify"))
    port, metrics = free_port(), free_port()
    err = open(os.path.join(work, "err"), "w+")
    environment = dict(os.environ, NOTIFY_SOCKET=os.path.join(work, "notify"))
    server = subprocess.Popen([voxserver, "serve", "--db", db, "--port", str(port),
                               "--metrics-address", f"127.0.0.1:{metrics}"],
                              env=environment, stdout=subprocess.DEVNULL, stderr=err)
    try:
        # A sanitized build on a loaded machine may take long to start: a minute at most.
        first = notices(receiver, 60)
        if not first or "READY" not in first[-1]:
            fail(f"no READY=1 within 60 s: {first}; {open(err.name).read()}")
        server.send_signal(signal.SIGSTOP)
        ready = (accepts(port), accepts(metrics))
        server.send_signal(signal.SIGCONT)
        if ready != (True, True):
            fail(f"READY=1 came before the listeners accepted (port, metrics): {ready}")
        if first[-1]["READY"] != "1" or any("STOPPING" in n for n in first):
            fail(f"the notices before the stop: {first}")
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/status", timeout=30) as page:
            if page.status != 200:
                fail(f"/status after READY=1: {page.status}")
        again = notices(receiver, 1)
        if any("READY" in n or "STOPPING" in n for n in again):
            fail(f"more notices while serving: {again}")
        server.send_signal(signal.SIGTERM)
        last = notices(receiver, 30)
        if not last or last[-1].get("STOPPING") != "1":
            fail(f"no STOPPING=1 after SIGTERM: {last}")
        status = server.wait(30)
        if status != 0:
            fail(f"exit status {status} after SIGTERM: {open(err.name).read()}")
    finally:
        if server.poll() is None:
            server.send_signal(signal.SIGCONT)
            server.kill()
            server.wait()
        subprocess.run(["rm", "-rf", work])
    print("notify: READY=1 once both listeners accepted, STOPPING=1 at SIGTERM, exit 0")


main()
