#!/usr/bin/env python3
"""SIGHUP renews the served certificate under load, and no request fails.

    tls_renewal_load.py PORT SERVER_PID CA CERT KEY RENEWED_CERT RENEWED_KEY

Four clients send feed requests and votes over HTTPS, each on a new connection, checked against
CA, for a bounded time. A fifth connection is held open with half of its request sent. Meanwhile
the renewed certificate and key are copied over CERT and KEY and the server is sent SIGHUP;
then a certificate file that is not one is put in place and SIGHUP sent again. Every request must
be answered 200, the held one too (on the certificate it began with), the new connections must
move to the renewed certificate and stay there. Prints the votes answered, for the caller to
count in the database."""
import hashlib
import os
import shutil
import signal
import socket
import ssl
import sys
import threading
import time

port, pid = int(sys.argv[1]), int(sys.argv[2])
ca, cert, key, renewed_cert, renewed_key = sys.argv[3:8]
context = ssl.create_default_context(cafile=ca)
context.minimum_version = ssl.TLSVersion.TLSv1_2
FEED = ("GET /cgi-bin/voxmain.cgi?email=load%40example.org&ver=1.09&state=OH&zip5=45402"
        "&auto=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").encode()


def vote_request(n):
    body = ("email=renewal%d%%40example%%2Eorg&hon=&first=Ann&last=Lee&addr=1%%20Main%%20St"
            "&apt=&city=Dayton&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26"
            "&sen1=checked&comments=&qlink=&tref=voxmain&lf=1" % n)
    return ("POST /cgi-bin/action3.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
            % (len(body), body)).encode()


def fingerprint_of(path):
    with open(path) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    return hashlib.sha256(der).hexdigest()


def connect():
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    tls = context.wrap_socket(raw, server_hostname="127.0.0.1")
    return tls, hashlib.sha256(tls.getpeercert(binary_form=True)).hexdigest()


def finish(tls, rest):
    tls.sendall(rest)
    answer = b""
    while True:
        chunk = tls.recv(65536)
        if not chunk:
            break
        answer += chunk
    tls.close()
    return answer


old_print, new_print = fingerprint_of(cert), fingerprint_of(renewed_cert)
lock = threading.Lock()
seen = []  # (time, fingerprint, ok, what)
votes = [0]
stop_at = time.monotonic() + 6.0


def client(k):
    n = 0
    while time.monotonic() < stop_at and n < 2000:
        n += 1
        is_vote = n % 3 == 0
        request = vote_request(k * 100000 + n) if is_vote else FEED
        try:
            tls, fingerprint = connect()
            answer = finish(tls, request)
            ok = answer.startswith(b"HTTP/1.1 200 ")
            ok = ok and (b"\r\n\r\nOK\r\n<p>Thank you" in answer if is_vote else b"DVOXFEED" in answer)
        except (OSError, ssl.SSLError) as e:
            fingerprint, ok, answer = "-", False, str(e).encode()
        with lock:
            seen.append((time.monotonic(), fingerprint, ok, answer[:120]))
            if ok and is_vote:
                votes[0] += 1


def fail(message):
    print(message)
    sys.exit(1)


threads = [threading.Thread(target=client, args=(k,)) for k in range(4)]
for t in threads:
    t.start()
time.sleep(1.0)
held, held_print = connect()
held.sendall(FEED[:40])
shutil.copyfile(renewed_cert, cert)
shutil.copyfile(renewed_key, key)
os.kill(pid, signal.SIGHUP)
renewed_at = time.monotonic()
deadline = renewed_at + 5
while time.monotonic() < deadline:
    with lock:
        if any(t > renewed_at and f == new_print for t, f, _, _ in seen):
            break
    time.sleep(0.05)
else:
    fail("no new connection was given the renewed certificate within 5 s")
try:
    held_answer = finish(held, FEED[40:])
except (OSError, ssl.SSLError) as e:
    held_answer = str(e).encode()
with open(cert, "w") as f:
    f.write("not a certificate\n")
os.kill(pid, signal.SIGHUP)
broken_at = time.monotonic()
for t in threads:
    t.join()

failed = [s for s in seen if not s[2]]
if failed:
    fail("%d of %d requests failed, the first: %r" % (len(failed), len(seen), failed[0][3]))
if held_print != old_print or not held_answer.startswith(b"HTTP/1.1 200 "):
    fail("the connection open across the renewal was not answered: %r" % held_answer[:120])
before = [f for t, f, _, _ in seen if t < renewed_at]
after_bad = [f for t, f, _, _ in seen if t > broken_at + 0.5]
if not before or set(before) != {old_print}:
    fail("before the renewal the first certificate was not the one served")
if not after_bad or set(after_bad) != {new_print}:
    fail("after the unusable file the renewed certificate was not kept")
# A load at all, however slow the machine: requests before, across and after the renewal were
# checked above; this only keeps a run of next to nothing from passing.
if len(seen) < 20:
    fail("only %d requests in 6 s: no load to speak of" % len(seen))
print("requests %d failed 0 votes %d" % (len(seen), votes[0]))
