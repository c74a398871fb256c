#!/usr/bin/env python3
"""The web administration in headless Chromium (driven over its DevTools pipe, cdp_pipe.py):
logging in and seeing the dashboard; the users page's changes and the audit trail that holds
each; script typed into the text fields coming back as text; a viewer refused every changing
route; forged cross-site posts refused; a session ending when idle, when old and at logout;
failed logins slowing down the next. Screenshots of each page into OUTPUT.

    admin_browser.py ADMIN_URL DB ROUTES_CPP OUTPUT PROFILE
DB: the database's location (an SQLite file, or postgresql://...), which the test reads and
ages sessions in with sqlite3 or psql. ROUTES_CPP: web/admin/admin_routes.cpp, whose changing
routes must each be in CHANGING_ROUTES below. Exits 1 with the first failure.
"""
import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp_pipe import Browser  # noqa: E402

PASSWORD = "correct horse battery"
# Every route that changes something, with the least role that may use it. A viewer is refused
# each with 403; the test fails when admin_routes.cpp has a changing route not listed here.
CHANGING_ROUTES = {
    "/users/add": "Admin",
    "/users/remove": "Admin",
    "/users/reset-password": "Admin",
    "/users/role": "Admin",
    "/actions/new": "Editor",
    "/actions/edit": "Editor",
    "/actions/publish": "Editor",
    "/actions/reorder": "Editor",
    "/actions/withdraw": "Editor",
    "/directory/offices": "Editor",
    "/directory/crosswalk": "Editor",
    "/releases": "Admin",
    "/releases/withdraw": "Admin",
}
# Every page a viewer may not read, with its least role: each refused to a viewer with 403.
PAGES_ABOVE_VIEWER = {
    "/users": "Admin",
    "/audit": "Admin",
    "/actions": "Editor",
    "/actions/new": "Editor",
    "/actions/edit": "Editor",
    "/directory": "Editor",
    "/releases": "Admin",
    "/votes.csv": "Editor",
}
HOSTILE = '<script>alert("x")</script><img src=x onerror=alert(1)>&amp;"\''


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Admin:
    """The browser on the administration, and plain HTTP requests beside it."""

    def __init__(self, url, db, output, profile):
        self.url = url.rstrip("/")
        self.db = db
        self.output = output
        self.browser = Browser(profile)
        target = self.browser.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.browser.send("Target.attachToTarget",
                                     {"targetId": target["targetId"], "flatten": True},
                                     session=False)
        self.browser.session = attached["sessionId"]
        self.browser.send("Network.enable")

    def close(self):
        self.browser.close()

    # --- the browser ---
    def open(self, path):
        # A mark on this page's window: gone once the next page has loaded.
        self.js("window.__voxMark = 1")
        self.browser.send("Page.navigate", {"url": path if "://" in path else self.url + path})
        self.browser.wait_loaded(previous_url=True)

    def js(self, expression):
        return self.browser.evaluate(expression)

    def fill(self, element, value):
        found = self.js("(() => { const e = document.getElementById(%s); if (!e) return false; "
                        "e.value = %s; return true; })()" % (json.dumps(element), json.dumps(value)))
        check(found, "no field " + element + " on " + self.location())

    def click(self, element):
        self.js("window.__voxMark = 1")
        found = self.js("(() => { const e = document.getElementById(%s); if (!e) return false; "
                        "e.click(); return true; })()" % json.dumps(element))
        check(found, "no button " + element + " on " + self.location())
        self.browser.wait_loaded(previous_url=True)

    def location(self):
        return self.js("location.pathname + location.search")

    def status(self):
        return self.js("performance.getEntriesByType('navigation')[0].responseStatus")

    def heading(self):
        return self.js("(document.querySelector('h1') || {}).textContent || ''")

    def text(self):
        return self.js("document.body.innerText")

    def shot(self, name):
        shot = self.browser.send("Page.captureScreenshot", {"format": "png"})
        import base64
        with open(os.path.join(self.output, "admin-" + name + ".png"), "wb") as out:
            out.write(base64.b64decode(shot["data"]))

    def cookie(self):
        cookies = self.browser.send("Network.getCookies", {"urls": [self.url + "/"]})["cookies"]
        for c in cookies:
            if c["name"] == "voxadmin":
                return c
        return None

    def csrf(self):
        return self.js("(document.querySelector('input[name=csrf]') || {}).value || ''")

    def login(self, name, password=PASSWORD):
        self.open("/login")
        if self.location() != "/login":  # signed in already: the login page leads home
            self.click("logout")
        self.fill("name", name)
        self.fill("password", password)
        self.click("login")

    # --- plain requests, with the cookie of the browser's session ---
    def request(self, path, form=None, cookie=None, origin="own"):
        data = urllib.parse.urlencode(form).encode() if form is not None else None
        req = urllib.request.Request(self.url + path, data=data)
        if cookie:
            req.add_header("Cookie", "voxadmin=" + cookie)
        if data is not None and origin:
            req.add_header("Origin", self.url if origin == "own" else origin)

        class NoRedirect(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args, **kwargs):
                return None
        opener = urllib.request.build_opener(NoRedirect)
        try:
            with opener.open(req, timeout=20) as answer:
                return answer.status, dict(answer.headers), answer.read().decode()
        except urllib.error.HTTPError as refused:
            return refused.code, dict(refused.headers), refused.read().decode()

    # --- the database, beside the server ---
    def sql(self, statement):
        if self.db.startswith("postgres"):
            command = ["psql", self.db, "-Atqc", statement]
        else:
            command = ["sqlite3", self.db, statement]
        done = subprocess.run(command, capture_output=True, text=True, timeout=30)
        check(done.returncode == 0, "sql: " + statement + ": " + done.stderr)
        return done.stdout.strip()

    def audit(self):
        rows = self.sql("SELECT actor || '|' || address || '|' || action || '|' || detail "
                        "FROM audit ORDER BY id")
        return rows.splitlines()


def routes_above_viewer(source, method):
    rows = re.findall(r'\{"%s",\s*"([^"]+)",\s*Least::(\w+)' % method, open(source).read())
    return {path: least for path, least in rows if least not in ("Anyone", "Viewer")}


def same_table(declared, listed, what):
    for path, least in declared.items():
        check(listed.get(path) == least,
              "the route table's %s %s (%s) is not in the test's table" % (what, path, least))
    for path, least in listed.items():
        check(declared.get(path) == least,
              "the test's %s %s (%s) is not in the route table" % (what, path, least))


def logs_in_and_sees_the_dashboard(a):
    a.open("/")
    check(a.location() == "/login", "without a session / leads to " + a.location())
    a.shot("login")
    a.login("ann")
    check(a.location() == "/", "after the login: %s %s %s" % (a.location(), a.status(), a.text()))
    check(a.heading() == "Dashboard", "the dashboard's heading: " + a.heading())
    text = a.text()
    for expected in ["Signed in as ann (admin)", "water26", "vote26\taction\tSame-day voter registration at every polling place\twaits: the feed's six slots", "In the last hour: 2",
                     "In the last day: 2", "fewer than 10 votes: not shown"]:
        check(expected in text, "the dashboard lacks " + repr(expected) + ":\n" + text)
    check(a.js("document.querySelector('#outbox-waiting').textContent") == "2",
          "the outbox's waiting messages")
    cookie = a.cookie()
    check(cookie and cookie["httpOnly"] and cookie["sameSite"] == "Strict",
          "the session cookie: " + json.dumps(cookie))
    check(a.js("document.cookie") == "", "the page's script can read the cookie")
    a.shot("dashboard")


def users_changes_are_audited(a):
    a.open("/users")
    check(a.heading() == "Users", "the users page: " + a.heading())
    a.shot("users")
    a.fill("add-name", "dora")
    a.js("document.getElementById('add-role').value = 'editor'")
    a.fill("add-password", "dora's password 1")
    a.fill("add-password-again", "dora's password 1")
    a.click("add-user")
    check("Added dora as editor." in a.text(), "adding dora: " + a.text())
    a.js("document.getElementById('role-dora').value = 'viewer'")
    a.click("set-role-dora")
    check("dora is now viewer." in a.text(), "dora's role: " + a.text())
    a.fill("password-dora", "another password 2")
    a.fill("password-again-dora", "another password 2")
    a.click("reset-dora")
    check("New password for dora" in a.text(), "dora's password: " + a.text())
    a.click("remove-dora")
    check("Removed dora" in a.text(), "removing dora: " + a.text())
    check(a.sql("SELECT COUNT(*) FROM staff_users WHERE name = 'dora'") == "0", "dora stays")
    trail = a.audit()
    for entry in ["ann|127.0.0.1|users add|dora as editor", "ann|127.0.0.1|users role|dora as viewer",
                  "ann|127.0.0.1|users reset-password|dora", "ann|127.0.0.1|users remove|dora"]:
        check(entry in trail, "the audit trail lacks " + entry + ": " + "\n".join(trail))
    a.open("/audit")
    text = a.text()
    for entry in ["users add\tdora as editor", "users remove\tdora", "login"]:
        check(entry in text, "the audit page lacks " + repr(entry) + ":\n" + text)
    a.shot("audit")


def script_comes_back_as_text(a):
    """What is typed is shown as typed: no element is made of it, on any page that shows it."""
    def no_markup_made():
        return a.js("document.querySelectorAll('script, img, main iframe').length") == 0
    a.open("/users")
    a.fill("add-name", HOSTILE)
    a.fill("add-password", "0123456789")
    a.fill("add-password-again", "0123456789")
    a.click("add-user")
    check(a.status() == 400, "a hostile user name: status %s" % a.status())
    check(a.js("document.getElementById('add-name').value") == HOSTILE,
          "the name typed is not shown as typed: " + repr(a.js("document.getElementById('add-name').value")))
    check(no_markup_made(), "the user name typed made markup on the users page")
    a.shot("users-refused")
    # The login page fills the name in again: as text.
    a.login(HOSTILE, "not the password")
    check(a.status() == 401, "a wrong login: %s" % a.status())
    check(a.js("document.getElementById('name').value") == HOSTILE, "the login's name field")
    check(no_markup_made(), "the name typed made markup on the login page")
    # A user whose name the rules allow, with the characters HTML cares about around it.
    a.login("ann")
    a.open("/audit")
    check(no_markup_made(), "the audit trail made markup")


def a_viewer_is_refused_every_change(a, routes_cpp):
    same_table(routes_above_viewer(routes_cpp, "POST"), CHANGING_ROUTES, "changing route")
    same_table(routes_above_viewer(routes_cpp, "GET"), PAGES_ABOVE_VIEWER, "page")
    a.login("vic")
    check(a.location() == "/", "the viewer's login: " + a.location())
    check("Users" not in a.js("document.querySelector('nav').innerText"),
          "the viewer is offered the users page")
    token = a.cookie()["value"]
    csrf = a.csrf()
    check(len(csrf) == 64, "the viewer's CSRF token")
    before = a.sql("SELECT COUNT(*) FROM audit")
    for path in sorted(CHANGING_ROUTES):
        status, _, body = a.request(path, {"csrf": csrf, "name": "ann", "role": "viewer"}, token)
        check(status == 403, "the viewer posted %s: %d" % (path, status))
    check(a.sql("SELECT COUNT(*) FROM audit") == before, "a viewer's post changed something")
    check(a.sql("SELECT role FROM staff_users WHERE name = 'ann'") == "admin", "ann's role")
    # The same through a form in the page, as the browser sends it.
    a.js("window.__voxMark = 1")
    a.js("""(() => { const f = document.createElement('form'); f.method = 'post';
        f.action = '/users/role';
        for (const [n, v] of [['csrf', %s], ['name', 'ann'], ['role', 'viewer']]) {
            const i = document.createElement('input'); i.type = 'hidden'; i.name = n; i.value = v;
            f.appendChild(i); }
        document.body.appendChild(f); f.submit(); })()""" % json.dumps(csrf))
    a.browser.wait_loaded(previous_url=True)
    check(a.status() == 403 and a.heading() == "Not allowed",
          "the viewer's form: %s %s" % (a.status(), a.heading()))
    a.shot("viewer-refused")
    for page in sorted(PAGES_ABOVE_VIEWER):
        status, _, _ = a.request(page, cookie=token)
        check(status == 403, "the viewer reads %s: %d" % (page, status))
    a.open("/tallies")
    check(a.status() == 200, "the viewer reads the tallies: %s" % a.status())


class ForgedPage(http.server.BaseHTTPRequestHandler):
    """Another site's page that posts a form to the administration as soon as it is opened."""
    target = ""

    def do_GET(self):
        page = ("<!DOCTYPE html><title>Win a prize</title><form id=f method=post action='%s'>"
                "<input name=name value=mallory><input name=role value=admin>"
                "<input name=password value=0123456789><input name=password_again value=0123456789>"
                "<input name=csrf value=%s></form><script>document.getElementById('f').submit()"
                "</script>" % (ForgedPage.target + "/users/add", "0" * 64))
        body = page.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def forged_posts_are_refused(a):
    a.login("ann")
    token = a.cookie()["value"]
    csrf = a.csrf()
    form = {"name": "mallory", "role": "admin", "password": "0123456789",
            "password_again": "0123456789"}
    cases = [("no CSRF token", dict(form), "own"),
             ("a wrong CSRF token", dict(form, csrf="0" * 64), "own"),
             ("another session's token", dict(form, csrf="a" * 64), "own"),
             ("no Origin", dict(form, csrf=csrf), None),
             ("a foreign Origin", dict(form, csrf=csrf), "http://evil.example"),
             ("the same host on another port", dict(form, csrf=csrf), "http://127.0.0.1:1")]
    for what, fields, origin in cases:
        status, _, _ = a.request("/users/add", fields, token, origin)
        check(status == 403, "%s: %d" % (what, status))
    # Another site's page posting in the browser: on another port of the same address (the
    # browser sends the cookie: the Origin refuses it), and on another name (no cookie either).
    ForgedPage.target = a.url
    forger = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ForgedPage)
    threading.Thread(target=forger.serve_forever, daemon=True).start()
    try:
        for host in ["127.0.0.1", "localhost"]:
            # The page posts its form as it loads: the browser navigates twice, and a question
            # asked in between may find the page gone; asked again until the post's answer is in.
            a.browser.send("Page.navigate",
                           {"url": "http://%s:%d/prize" % (host, forger.server_address[1])})
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                try:
                    if a.js("location.pathname + ' ' + document.readyState") == \
                            "/users/add complete":
                        break
                except RuntimeError:
                    pass
                time.sleep(0.1)
            check(a.status() == 403, "the forged post from %s: %s" % (host, a.status()))
            if host == "127.0.0.1":
                a.shot("forged-post-refused")
    finally:
        forger.shutdown()
    check(a.sql("SELECT COUNT(*) FROM staff_users WHERE name = 'mallory'") == "0",
          "a forged post added mallory")
    # With the right token and Origin the same post is taken: the refusals were the checks'.
    status, _, _ = a.request("/users/add", dict(form, csrf=csrf), token)
    check(status == 200, "the genuine post: %d" % status)
    a.sql("DELETE FROM staff_users WHERE name = 'mallory'")


def sessions_end(a):
    # Idle: no request for 31 minutes (the session's times set back, as the clock would be).
    a.login("ann")
    a.sql("UPDATE staff_sessions SET last_seen = last_seen - 31 * 60, "
          "created_at = created_at - 31 * 60")
    a.open("/")
    check(a.location() == "/login?expired=1", "an idle session: " + a.location())
    check("Your session has ended" in a.text(), "the login page after expiry: " + a.text())
    a.shot("session-ended")
    # Old: a session in use all along ends 12 hours after its login.
    a.login("ann")
    a.sql("UPDATE staff_sessions SET created_at = created_at - 12 * 3600")
    a.open("/")
    check(a.location() == "/login?expired=1", "a 12-hour-old session: " + a.location())
    # Logout ends it on the server: the old cookie, sent again, is refused.
    a.login("ann")
    token = a.cookie()["value"]
    check(a.request("/", cookie=token)[0] == 200, "the session before logout")
    a.click("logout")
    check(a.location() == "/login?ended=1", "after logout: " + a.location())
    check(a.cookie() is None, "the browser keeps the cookie after logout")
    status, headers, _ = a.request("/", cookie=token)
    check(status == 303 and headers.get("Location") == "/login",
          "the old cookie after logout: %d %s" % (status, headers.get("Location")))
    status, _, _ = a.request("/users/add", {"name": "x1", "csrf": "0" * 64}, token)
    check(status == 403, "a post with the old cookie: %d" % status)
    # A new token at every login.
    a.login("ann")
    first = a.cookie()["value"]
    a.login("ann")
    check(a.cookie()["value"] != first, "the same token at a second login")
    check(a.request("/", cookie=first)[0] == 303, "the token replaced at login still works")


def logins_slow_down(a):
    a.sql("DELETE FROM login_failures")
    for attempt in range(1, 6):
        a.login("eve", "not eve's password")
        check(a.status() == 401, "failure %d: %s" % (attempt, a.status()))
    # From the fifth failure the next attempt waits a second, right password or not.
    status, headers, _ = a.request("/login", {"name": "eve", "password": PASSWORD})
    check(status == 429 and headers.get("Retry-After") == "1",
          "right after the fifth failure: %d %s" % (status, headers.get("Retry-After")))
    time.sleep(1.1)
    a.login("eve", "not eve's password")
    check(a.status() == 401, "the sixth failure, after the wait: %s" % a.status())
    # Then two seconds.
    a.login("eve")
    check(a.status() == 429, "right after the sixth failure: %s" % a.status())
    check("Too many failed logins: the next attempt is checked in 2 seconds." in a.text() or
          "checked in 1 second." in a.text(), "the slow-down's page: " + a.text())
    a.shot("login-slowed")
    time.sleep(2.1)
    a.login("eve")
    check(a.location() == "/", "eve after the wait: %s %s" % (a.location(), a.status()))


def main():
    url, db, routes_cpp, output, profile = sys.argv[1:6]
    os.makedirs(output, exist_ok=True)
    a = Admin(url, db, output, profile)
    steps = [("log in, the dashboard", lambda: logs_in_and_sees_the_dashboard(a)),
             ("users' changes in the audit trail", lambda: users_changes_are_audited(a)),
             ("script comes back as text", lambda: script_comes_back_as_text(a)),
             ("a viewer refused every change", lambda: a_viewer_is_refused_every_change(a, routes_cpp)),
             ("forged posts refused", lambda: forged_posts_are_refused(a)),
             ("sessions end", lambda: sessions_end(a)),
             ("logins slow down", lambda: logins_slow_down(a))]
    try:
        for name, step in steps:
            step()
            print("ok: " + name)
    except Exception as problem:  # any failure is the test's, with its reason
        print("FAIL: %s: %s" % (name, problem), file=sys.stderr)
        return 1
    finally:
        a.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
