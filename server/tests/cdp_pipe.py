#!/usr/bin/env python3
"""Drives headless Chromium over its DevTools pipe (--remote-debugging-pipe: JSON messages ended
by NUL on descriptors 3 and 4), for the tests that press a page's buttons.

    cdp_pipe.py PROFILE_DIR SCRIPT_FILE
SCRIPT_FILE holds one step a line:
    open URL             load URL in the page and wait until it is loaded
    click ID             click the element with this id and wait for the next page to load
    text FILE            write the page's title and visible text to FILE
    shot FILE            write a PNG screenshot of the page to FILE
Every step is bounded in time; any failure ends the run with status 1 and a message.
"""
import base64
import json
import os
import select
import subprocess
import sys
import time

STEP_SECONDS = 30
# What Runtime.evaluate answers when the page it was asked on navigates meanwhile.
NAVIGATED_AWAY = ("Inspected target navigated or closed", "Cannot find context with specified id",
                  "Execution context was destroyed")


class Browser:
    def __init__(self, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def own_descriptors():
            # The browser reads commands on descriptor 3 and writes answers on descriptor 4.
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        args = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--remote-debugging-pipe", "--window-size=900,900",
                "--user-data-dir=" + profile, "about:blank"]
        if os.getuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox does not run as root
        self.process = subprocess.Popen(args, pass_fds=(3, 4, to_browser_r, from_browser_w),
                                        preexec_fn=own_descriptors, stdout=subprocess.DEVNULL,
                                        stderr=None if os.environ.get("VOX_CDP_DEBUG") else subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline:
            for reply in self.read(deadline - time.monotonic()):
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                    return reply.get("result", {})
        raise RuntimeError(method + ": no answer in time")

    def read(self, seconds):
        ready, _, _ = select.select([self.from_browser], [], [], max(seconds, 0))
        if not ready:
            return []
        chunk = os.read(self.from_browser, 1 << 20)
        if not chunk:
            raise RuntimeError("the browser closed its pipe")
        self.buffer += chunk
        *messages, self.buffer = self.buffer.split(b"\0")
        return [json.loads(m) for m in messages if m]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def wait_loaded(self, previous_url=None):
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline:
            try:
                state = self.evaluate("document.readyState + ' ' + location.href")
                if state and state.startswith("complete") and (
                        previous_url is None or self.evaluate("window.__voxMark") is None):
                    return
            except RuntimeError as asked:
                # The page the question was put to was left while it was answered: the next
                # one is on its way, so ask it again.
                if not any(gone in str(asked) for gone in NAVIGATED_AWAY):
                    raise
            time.sleep(0.05)
        raise RuntimeError("the page did not load in time")

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    profile, script = sys.argv[1], sys.argv[2]
    browser = Browser(profile)
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = browser.send("Target.attachToTarget",
                                {"targetId": target["targetId"], "flatten": True}, session=False)
        browser.session = attached["sessionId"]
        for line in open(script):
            step, _, argument = line.strip().partition(" ")
            if step == "open":
                browser.send("Page.navigate", {"url": argument})
                time.sleep(0.1)
                browser.wait_loaded()
            elif step == "click":
                # A mark on this page's window: gone once the click has led to the next page.
                browser.evaluate("window.__voxMark = 1")
                found = browser.evaluate(
                    "(() => { const e = document.getElementById(%s); if (!e) return false; "
                    "e.click(); return true; })()" % json.dumps(argument))
                if not found:
                    raise RuntimeError("no element with id " + argument)
                browser.wait_loaded(previous_url=True)
            elif step == "text":
                text = browser.evaluate("document.title + '\\n' + document.body.innerText")
                with open(argument, "w") as out:
                    out.write(text or "")
            elif step == "shot":
                shot = browser.send("Page.captureScreenshot", {"format": "png"})
                with open(argument, "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
            elif step:
                raise RuntimeError("unknown step " + step)
    except Exception as problem:  # any failure is the test's failure, with its reason
        print("cdp_pipe: " + str(problem), file=sys.stderr)
        return 1
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
