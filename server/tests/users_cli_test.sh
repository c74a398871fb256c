#!/usr/bin/env bash
# The users commands: a password read from the terminal without echo (asked twice), or as the
# first line of standard input, never from the command line; names and passwords outside the
# rules refused with nothing changed; the last admin kept; each change in the audit trail as the
# shell user's, from "local".
#   users_cli_test.sh VOXSERVER [POSTGRES_STATE]
set -euo pipefail
voxserver="$1"
here="$(cd "$(dirname "$0")" && pwd)"
name=users_cli
# shellcheck source=server_fixture.sh
source "$here/server_fixture.sh" "${2:-}"
"$voxserver" init --db "$db" >/dev/null
sql() {
    if [ -n "$cluster" ]; then psql "$db" -Atqc "$1"; else sqlite3 "$db" "$1"; fi
}

# On a terminal: the prompt, no echo of what is typed, the same again.
# terminal ANSWER1 ANSWER2 WORDS...: prints what the terminal showed; exits as the command did.
# With TYPE_AHEAD=1 both answers are typed at once as soon as the first prompt shows (a paste).
terminal() {
    TYPE_AHEAD="${TYPE_AHEAD:-0}" python3 - "$@" <<'PY'
import os, pty, select, signal, sys, time
first, second, words = sys.argv[1], sys.argv[2], sys.argv[3:]
ahead = os.environ["TYPE_AHEAD"] == "1"
pid, fd = pty.fork()
if pid == 0:
    os.execv(words[0], words)
shown = b""
def read_until(text, seconds=20):
    global shown
    deadline = time.monotonic() + seconds
    while text.encode() not in shown and time.monotonic() < deadline:
        # Never blocked past the deadline: a command waiting for input says nothing.
        if not select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:
            break
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
read_until("Password for ")
if ahead:
    os.write(fd, first.encode() + b"\n" + second.encode() + b"\n")
else:
    os.write(fd, first.encode() + b"\n")
    read_until("The same again: ")
    os.write(fd, second.encode() + b"\n")
read_until("\n" * 99, 5)  # the rest, until the command ends
for _ in range(100):
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    time.sleep(0.1)
else:  # still waiting for what was typed: it was lost
    os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    shown += b"\n[still waiting for input: killed]"
sys.stdout.write(shown.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(status))
PY
}
out="$(terminal "typed on a terminal" "typed on a terminal" "$voxserver" users add ann --role admin --db "$db")" ||
    fail "users add on a terminal: $out"
case "$out" in *"typed on a terminal"*) fail "the password was echoed: $out" ;; esac
case "$out" in *"Password for ann: "*"The same again: "*"added ann as admin"*) ;;
    *) fail "users add on a terminal said: $out" ;; esac
if out="$(terminal "one password here" "another password" "$voxserver" users add bob --role viewer --db "$db")"; then
    fail "two different passwords were taken: $out"
fi
case "$out" in *"the two passwords differ; nothing was changed"*) ;; *) fail "differing passwords: $out" ;; esac

# From standard input, when it is not a terminal: its first line.
echo "from standard input" | "$voxserver" users add eve --role editor --db "$db" >"$work/out" ||
    fail "users add from standard input"
grep -qx "added eve as editor" "$work/out" || fail "users add said: $(cat "$work/out")"

# Refused, nothing changed: exit 1 and the reason.
refused() { # EXPECTED-MESSAGE COMMAND-WORDS... (standard input given by the caller)
    local says="$1"
    shift
    if "$voxserver" "$@" --db "$db" >"$work/out" 2>"$work/err"; then
        fail "$* was taken"
    fi
    grep -qF -- "$says" "$work/err" || fail "$*: $(cat "$work/err")"
}
echo "short" | refused "a password has at least 10 characters; nothing was changed" users add bob --role viewer
refused "no password on standard input" users add bob --role viewer </dev/null
echo "long enough password" | refused "a user name has only letters, digits and . _ - @: <b>" users add '<b>' --role viewer
echo "long enough password" | refused '--role is admin, editor or viewer, not "root"' users add bob --role root
echo "long enough password" | refused "--role admin|editor|viewer is needed" users add bob
echo "long enough password" | refused "there is a user eve already" users add eve --role viewer
refused "ann is the last admin; add another admin first" users remove ann
refused "ann is the last admin; add another admin first" users role ann --role viewer
refused "there is no user zed" users remove zed
echo "long enough password" | refused "there is no user zed" users reset-password zed
[ "$(sql "SELECT COUNT(*) FROM staff_users")" = 2 ] || fail "a refused command changed the users"

"$voxserver" users list --db "$db" >"$work/list"
grep -q "^ann  *admin   added 20" "$work/list" || fail "users list: $(cat "$work/list")"
grep -q "^eve  *editor  added 20" "$work/list" || fail "users list: $(cat "$work/list")"
# On a terminal, both lines pasted at once as the first prompt shows: neither is dropped.
out="$(TYPE_AHEAD=1 terminal "a new password for eve" "a new password for eve" "$voxserver" users reset-password eve --db "$db")" ||
    fail "users reset-password with the password typed ahead: $out"
case "$out" in *"a new password for eve"*) fail "the password was echoed: $out" ;; esac
"$voxserver" users role eve --role admin --db "$db" >/dev/null
"$voxserver" users remove ann --db "$db" >/dev/null
[ "$(sql "SELECT name || ' ' || role FROM staff_users")" = "eve admin" ] || fail "the users after"
# Only hashes are stored.
sql "SELECT password_hash FROM staff_users" | grep -q '^\$argon2id\$' || fail "not an Argon2id hash"
sql "SELECT password_hash FROM staff_users" | grep -q "password" && fail "a password in the clear"

me="$(id -un)"
trail="$(sql "SELECT actor || '|' || address || '|' || action || '|' || detail FROM audit ORDER BY id")"
expected="$me|local|users add|ann as admin
$me|local|users add|eve as editor
$me|local|users reset-password|eve
$me|local|users role|eve as admin
$me|local|users remove|ann"
[ "$trail" = "$expected" ] || fail "the audit trail: $trail"
echo "ok"
