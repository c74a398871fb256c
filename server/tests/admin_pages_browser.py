#!/usr/bin/env python3
"""The campaign's administration pages in headless Chromium, as staff use them: an editor imports
the directory (a bad file shows its file, line and field and changes nothing), writes an action
with a {house} role (its refusals at their fields), previews it for a ZIP code and publishes it,
and the program's own feed request then carries it; an admin publishes a signed release and
withdraws it; the tallies are read and the votes exported; script typed into every text field
comes back escaped on every page that shows it; the audit trail holds each change. Screenshots of
each page go to OUTPUT.

    admin_pages_browser.py VOXSERVER FEED_PROBE OUTPUT [POSTGRES_STATE]
With POSTGRES_STATE (the tests' cluster) on a database of its own there; else on SQLite.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cdp_pipe import Browser  # noqa: E402

DEMO = os.path.join(os.path.dirname(HERE), "demo")
PASSWORD = "correct horse battery"
SCRIPT = "<script>alert(1)</script>"


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


class Page:
    """One tab of the browser, driven as a person would: fields typed, buttons pressed."""

    def __init__(self, browser, base, output):
        self.browser, self.base, self.output = browser, base, output

    def js(self, expression):
        return self.browser.evaluate(expression)

    def open(self, path):
        self.browser.send("Page.navigate", {"url": self.base + path})
        time.sleep(0.1)
        self.browser.wait_loaded()

    def element(self, element_id):
        return "document.getElementById(%s)" % json.dumps(element_id)

    def fill(self, element_id, value):
        found = self.js("(() => { const e = %s; if (!e) return false; e.value = %s; return true; })()"
                        % (self.element(element_id), json.dumps(value)))
        expect(found, "no field " + element_id + " on " + self.url())

    def tick(self, element_id, on=True):
        found = self.js("(() => { const e = %s; if (!e) return false; e.checked = %s; return true; })()"
                        % (self.element(element_id), "true" if on else "false"))
        expect(found, "no box " + element_id + " on " + self.url())

    def upload(self, element_id, path):
        root = self.browser.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = self.browser.send("DOM.querySelector", {"nodeId": root, "selector": "#" + element_id})
        expect(node.get("nodeId"), "no file field " + element_id)
        self.browser.send("DOM.setFileInputFiles", {"files": [path], "nodeId": node["nodeId"]})

    def press(self, element_id):
        self.js("window.__voxMark = 1")
        found = self.js("(() => { const e = %s; if (!e) return false; e.click(); return true; })()"
                        % self.element(element_id))
        expect(found, "no button " + element_id + " on " + self.url())
        self.browser.wait_loaded(previous_url=True)

    def url(self):
        return self.js("location.pathname + location.search")

    def status(self):
        return self.js("performance.getEntriesByType('navigation')[0].responseStatus")

    def text(self):
        return self.js("document.title + '\\n' + document.body.innerText") or ""

    def value(self, element_id):
        return self.js("%s.value" % self.element(element_id))

    def shot(self, name):
        shot = self.browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
        import base64
        with open(os.path.join(self.output, name + ".png"), "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    def shows(self, *texts):
        text = self.text()
        for wanted in texts:
            expect(wanted in text, "%s lacks %r:\n%s" % (self.url(), wanted, text))

    def no_script_ran(self):
        # The pages carry no script of their own: any script element is one typed in.
        expect(self.js("document.scripts.length") == 0, "a script element on " + self.url())
        expect(self.js("typeof window.__voxInjected") == "undefined", "typed script ran")

    def login(self, name):
        self.open("/login")
        self.fill("name", name)
        self.fill("password", PASSWORD)
        self.press("login")
        self.shows("Signed in as " + name)

    def logout(self):
        self.press("logout")


class Server:
    def __init__(self, voxserver, work, db):
        self.voxserver, self.work, self.db = voxserver, work, db

    def run(self, *words, stdin=None, ok=True):
        done = subprocess.run([self.voxserver, *words, "--db", self.db], input=stdin,
                              capture_output=True, text=True, timeout=60)
        expect(not ok or done.returncode == 0, " ".join(words) + ": " + done.stderr)
        return done

    def start(self, *extra, admin=True):
        self.err = open(os.path.join(self.work, "server%d.err" % admin), "w+")
        listeners = ["--admin-port", "0"] if admin else []
        self.process = subprocess.Popen(
            [self.voxserver, "serve", "--db", self.db, "--port", "0", *listeners, *extra],
            stdout=subprocess.PIPE, stderr=self.err, text=True)
        self.port = int(self.process.stdout.readline())
        if not admin:
            return
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            self.err.seek(0)
            for line in self.err.read().splitlines():
                if "administration on http://127.0.0.1:" in line:
                    self.admin = int(line.rsplit(":", 1)[1].strip("/"))
                    return
            time.sleep(0.05)
        raise Failure("no administration port")

    def stop(self):
        if getattr(self, "process", None):
            self.process.terminate()
            self.process.wait(timeout=20)

    def sql(self, query):
        if self.db.startswith("postgresql:"):
            done = subprocess.run(["psql", self.db, "-Atqc", query], capture_output=True,
                                  text=True, timeout=30)
        else:
            done = subprocess.run(["sqlite3", self.db, query], capture_output=True, text=True,
                                  timeout=30)
        expect(done.returncode == 0, query + ": " + done.stderr)
        return done.stdout.splitlines()


def feed(probe, port, state="IL", zip5="62704"):
    done = subprocess.run([probe, str(port), state, zip5], capture_output=True, text=True,
                          timeout=30)
    expect(done.returncode == 0, "feed_probe: " + done.stderr)
    return done.stdout.splitlines()


def feed_within(probe, port, wanted, seconds):
    """The feed's slots once one starts with wanted, and how long that took."""
    start = time.monotonic()
    while True:
        slots = feed(probe, port)
        if any(slot.startswith(wanted) for slot in slots):
            return slots, time.monotonic() - start
        expect(time.monotonic() - start < seconds, "the feed lacks %s after %s s: %s"
               % (wanted, seconds, slots))
        time.sleep(0.05)


def signed_programs(work):
    """v110.exe signed by the test publisher, and the same one byte changed after signing."""
    script = ('. "%s/release_signing.sh"; test_authority; program v110 Voxtally 1.10; '
              'sign v110-unsigned.exe v110.exe publisher; cp v110.exe v110-tampered.exe; '
              "printf X | dd of=v110-tampered.exe bs=1 seek=78 conv=notrunc 2>/dev/null" % HERE)
    done = subprocess.run(["bash", "-c", script], cwd=work, capture_output=True, text=True,
                          timeout=120)
    expect(done.returncode == 0, "release signing: " + done.stderr)


def vote(port, number, vote_word, code="water26", state="IL", zip5="62704"):
    body = ("email=v%d%%40example%%2Eorg&hon=&first=Ann&last=Lee&addr=1%%20Main%%20St&apt="
            "&city=Town&state=%s&zip5=%s&phone=&vote=%s&qnum=%s&sen1=checked&comments="
            "&qlink=&tref=voxmain&lf=1" % (number, state, zip5, vote_word, code))
    done = subprocess.run(["curl", "-sf", "--data", body,
                           "http://127.0.0.1:%d/cgi-bin/action3.cgi" % port],
                          capture_output=True, text=True, timeout=30)
    expect(done.returncode == 0, "vote %d was not taken" % number)


def directory(page, server, work):
    """The editor imports both files; a bad one is refused in parts and changes nothing."""
    page.open("/directory")
    page.upload("f-offices-file", os.path.join(DEMO, "offices.csv"))
    page.press("offices-import")
    page.shows("Imported offices.csv", "Stored 10 offices")
    page.upload("f-crosswalk-file", os.path.join(DEMO, "districts.csv"))
    page.press("crosswalk-import")
    page.shows("Imported districts.csv", "Stored 15 ZIP code and district pairs")
    page.shot("directory-imported")
    before = server.run("districts", "lookup", "62704").stdout
    bad = os.path.join(work, "bad districts.csv")
    with open(bad, "w") as out:
        out.write("state,zip5,district,share\nIL,62704,13,0.64\nIL,62704,18,0.36\nIL,%s,13,1\n"
                  % SCRIPT)
    page.upload("f-crosswalk-file", bad)
    page.tick("f-crosswalk-replace")
    page.press("crosswalk-import")
    expect(page.status() == 422, "a refused import answers 422, not %s" % page.status())
    page.shows("bad districts.csv was refused; nothing was changed")
    expect(page.js("document.getElementById('refusal-file').innerText") == "bad districts.csv",
           "the refusal's file")
    expect(page.js("document.getElementById('refusal-line').innerText") == "4", "the line")
    expect(page.js("document.getElementById('refusal-field').innerText") == "zip5", "the field")
    page.shows('"%s" is not a five-digit ZIP code' % SCRIPT)
    page.no_script_ran()
    page.shot("directory-refused")
    expect(server.run("districts", "lookup", "62704").stdout == before,
           "a refused file changed the crosswalk")
    page.fill("f-zip", "62704")
    page.press("lookup-zip")
    page.shows("Rep. Keith Varga", "Rep. Mei Tanaka", "district 13, share 0.64")
    page.shot("directory-lookup")
    page.fill("f-zip", SCRIPT)
    page.fill("f-state", SCRIPT)
    page.press("lookup-zip")
    page.shows('"%s" is not a ZIP code' % SCRIPT)
    expect(page.value("f-state") == SCRIPT, "the typed state comes back as typed")
    page.no_script_ran()


def fill_action(page, fields, rows):
    for name, value in fields.items():
        page.fill("f-" + name, value)
    for row, (caption, code, checked) in enumerate(rows, 1):
        page.fill("f-caption%d" % row, caption)
        page.fill("f-code%d" % row, code)
        page.tick("f-checked%d" % row, checked)


def actions(page, server, probe, others):
    """An action with a {house} role: refused at its fields, saved, previewed, published."""
    page.open("/actions/new?kind=action")
    fill_action(page, {"name": "road27", "title": "", "text": "Should the county repave it?"},
                [("Senator Jane Roe", "email", True)])
    page.press("save")
    expect(page.status() == 422, "a refused item answers 422")
    page.shows("Not saved: 2 to put right",
               "Title: the title must be 1 to 255 characters on one line",
               'recipient code "email" is not usable as a field name')
    expect(page.js("document.getElementById('e-title') !== null"), "the title's error at it")
    expect(page.js("document.getElementById('f-title').getAttribute('aria-invalid')") == "true",
           "the title is marked invalid")
    expect(page.js("document.getElementById('e-row1') !== null"), "row 1's error at it")
    page.shot("action-refused")
    expect(server.sql("SELECT COUNT(*) FROM items WHERE name = 'road27'") == ["0"],
           "a refused item was stored")
    page.fill("f-title", "Repave the county road")
    page.fill("f-code1", "sen1")
    page.fill("f-code2", "{house}")
    page.tick("f-checked2")
    page.press("save")
    page.shows("Created road27", "not published")
    page.fill("f-zip", "62704")
    page.press("show-preview")
    page.shows("A voter in IL 62704", "Should the county repave it?", "[x] Senator Jane Roe",
               "[x] Rep. Keith Varga", "[x] Rep. Mei Tanaka")
    page.shot("action-preview")
    started = time.monotonic()
    page.press("publish")
    page.shows("Published road27")
    slots, waited = feed_within(probe, server.port, "road27|", 5)
    print("the feed carried road27 %.2f s after it was published" % (time.monotonic() - started))
    expect(waited < 2.5, "the feed took %.2f s" % waited)
    expect(slots[0] == "road27|Repave the county road|Senator Jane Roe~sen1~1|"
           "Rep. Keith Varga~il-13~1|Rep. Mei Tanaka~il-18~1|0|0", "road27's slot: %s" % slots[0])
    for other in others:
        slots, waited = feed_within(probe, other.port, "road27|", 5)
        print("another server's feed carried it %.2f s after" % (time.monotonic() - started))
        expect(waited < 2.5, "the other server's feed took %.2f s" % waited)
    page.shot("actions-list")
    page.press("down-road27")
    page.shows("Moved road27")
    feed_within(probe, server.port, "water26|", 5)
    page.press("withdraw-vote26")
    page.shows("Withdrew vote26")
    left = server.sql("SELECT name FROM items WHERE position IS NOT NULL ORDER BY position")
    expect("vote26" not in left and left[:2] == ["water26", "road27"], "the order: %s" % left)


def escaped_everywhere(page, server):
    """Script typed into every text field of the action form, then shown on each page."""
    page.open("/actions/new?kind=action")
    fill_action(page, {name: SCRIPT for name in ("name", "title", "text", "link", "subject")},
                [(SCRIPT, SCRIPT, True)] * 5)
    page.press("save")
    for name in ("name", "title", "text", "link", "subject", "caption3", "code5"):
        expect(page.value("f-" + name) == SCRIPT, "%s comes back as typed" % name)
    page.no_script_ran()
    page.shot("action-script-refused")
    page.open("/actions/new?kind=action")
    fill_action(page, {"name": "esc27", "title": SCRIPT, "text": SCRIPT, "subject": SCRIPT},
                [(SCRIPT, "sen1", True)])
    page.press("save")
    page.no_script_ran()
    page.press("publish")
    page.shows(SCRIPT)
    page.no_script_ran()
    page.open("/actions/edit?name=esc27&zip=62704&state=" + SCRIPT)
    page.shows("[x] " + SCRIPT)
    page.no_script_ran()
    page.shot("action-script-preview")


def tallies(page, server):
    """Read as the status page publishes them; exported as CSV by an editor."""
    for n in range(12):
        vote(server.port, n, "Yes" if n < 9 else "No")
    for n in range(12, 15):
        vote(server.port, n, "Yes", code="rail26")
    page.open("/tallies")
    page.shows("water26: Renew the Clean Water Act funding for small towns", "Yes 9, No 3")
    # Three votes would tell how three voters voted: held back, as the status page holds them.
    text = page.text()
    rail = text[text.index("rail26: "):]
    expect(rail.split("\n")[2].startswith("Fewer than 10 votes: not shown."), "rail26: " + rail)
    page.no_script_ran()
    page.shot("tallies")
    downloads = os.path.join(server.work, "downloads")
    os.makedirs(downloads)
    page.browser.send("Browser.setDownloadBehavior",
                      {"behavior": "allow", "downloadPath": downloads}, session=False)
    page.js("document.getElementById('export-votes').click()")
    deadline = time.monotonic() + 20
    path = os.path.join(downloads, "votes.csv")
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    expect(os.path.exists(path), "no votes.csv was downloaded")
    time.sleep(0.2)
    with open(path, encoding="cp1252") as exported:
        rows = exported.read().splitlines()
    expect(len(rows) == 16 and "v0@example.org" in "\n".join(rows), "votes.csv: %s" % rows[:2])


def viewer(page):
    """A viewer reads the tallies, and reaches no page of the campaign's changes."""
    page.login("vic")
    page.open("/tallies")
    expect(page.status() == 200, "the viewer reads the tallies")
    expect(page.js("document.getElementById('export-votes')") is None, "no export for a viewer")
    for path in ("/actions", "/actions/new", "/directory", "/releases", "/votes.csv"):
        page.open(path)
        expect(page.status() == 403, "%s for a viewer: %s" % (path, page.status()))
    page.open("/")
    page.logout()


def releases(page, server, probe, work):
    """An admin publishes a signed program (a tampered one is refused as the command refuses
    it), the feed offers it, and withdraws it."""
    page.login("ann")
    page.open("/releases")
    page.fill("f-version", "1.10")
    page.fill("f-note", SCRIPT)
    page.upload("f-program", os.path.join(work, "v110-tampered.exe"))
    page.press("publish-release")
    page.shows("not published: v110-tampered.exe was changed after it was signed")
    expect(page.value("f-note") == SCRIPT, "the typed note comes back")
    page.no_script_ran()
    page.shot("release-refused")
    page.upload("f-program", os.path.join(work, "v110.exe"))
    page.press("publish-release")
    page.shows("Published version 1.10", "current, offered to older programs", SCRIPT)
    page.no_script_ran()
    page.shot("releases")
    feed_within(probe, server.port, "upgrade|", 5)
    page.press("withdraw-1.10")
    page.shows("Withdrew version 1.10; it is no longer offered")
    start = time.monotonic()
    while any(s.startswith("upgrade|") for s in feed(probe, server.port)):
        expect(time.monotonic() - start < 5, "the withdrawn release is still offered")
        time.sleep(0.05)
    page.open("/audit")
    page.shows("publish-version", "releases withdraw", "item create")
    page.shot("audit")


def audit(server):
    trail = server.sql("SELECT actor || '|' || address || '|' || action || '|' || detail "
                       "FROM audit WHERE actor IN ('eve', 'ann') ORDER BY id")
    actions = [entry.split("|")[2] for entry in trail]
    for wanted in ("recipients import", "districts import", "item create", "publish", "reorder",
                   "withdraw", "votes export", "publish-version", "releases withdraw"):
        expect(wanted in actions, "the audit trail lacks %s: %s" % (wanted, trail))
    expect("eve|127.0.0.1|item create|action road27" in trail, "who, from where: %s" % trail)
    expect("ann|127.0.0.1|publish-version|1.10 (%d bytes)" %
           os.path.getsize(os.path.join(server.work, "v110.exe")) in trail, "the release: %s" % trail)


def database(work, state):
    if not state:
        return os.path.join(work, "v.db"), None
    cluster = open(state).read().splitlines()[1]
    name = "admin_pages_%d" % os.getpid()
    subprocess.run(["psql", cluster, "-Atqc", "CREATE DATABASE " + name], check=True)
    return cluster.replace("/postgres?", "/%s?" % name), (cluster, name)


def main():
    voxserver, probe, output = sys.argv[1:4]
    state = sys.argv[4] if len(sys.argv) > 4 else None
    os.makedirs(output, exist_ok=True)
    output = os.path.abspath(output)
    work = tempfile.mkdtemp()
    db, made = database(work, state)
    server = Server(voxserver, work, db)
    browser = None
    others = []
    try:
        server.run("init")
        server.run("publish", os.path.join(DEMO, "campaign.vox"))
        for name, role in (("eve", "editor"), ("ann", "admin"), ("vic", "viewer")):
            server.run("users", "add", name, "--role", role, stdin=PASSWORD + "\n")
        signed_programs(work)
        server.start("--release-publisher", os.path.join(work, "publisher.crt"),
                     "--release-authority", os.path.join(work, "ca.crt"))
        browser = Browser(os.path.join(work, "profile"))
        target = browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        browser.session = browser.send("Target.attachToTarget",
                                       {"targetId": target["targetId"], "flatten": True},
                                       session=False)["sessionId"]
        page = Page(browser, "http://127.0.0.1:%d" % server.admin, output)
        # On PostgreSQL a second server shares the database, as servers behind a balancer do.
        if made:
            others.append(Server(voxserver, work, db))
            others[0].start(admin=False)
        page.login("eve")
        directory(page, server, work)
        actions(page, server, probe, others)
        escaped_everywhere(page, server)
        tallies(page, server)
        page.logout()
        viewer(page)
        releases(page, server, probe, work)
        audit(server)
    except Exception as problem:  # any failure is the test's, with its reason
        print("FAIL: %s" % problem, file=sys.stderr)
        return 1
    finally:
        if browser:
            browser.close()
        server.stop()
        for other in others:
            other.stop()
        if made:
            subprocess.run(["psql", made[0], "-Atqc",
                            "DROP DATABASE IF EXISTS %s WITH (FORCE)" % made[1]])
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
