#!/usr/bin/env bash
# serve --config FILE: every option of serve may be set there (name = value a line, comments and
# blank lines allowed), the command line wins over the file, and a line that is not an option
# or whose value is refused stops the start with the file, its line and the reason.
#   config_test.sh VOXSERVER DEMO_CAMPAIGN
set -euo pipefail
voxserver="$1"
campaign="$2"
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
start() { # SERVE-OPTIONS...: starts the server, its port in $port
    : >"$work/port" # emptied here, not by the child: a port left by the server before is not read
    "$voxserver" serve "$@" >"$work/port" 2>"$work/err" &
    server=$!
    for _ in $(seq 1200); do [ -s "$work/port" ] && break; sleep 0.05; done
    port="$(head -1 "$work/port")"
    [ -n "$port" ] || fail "voxserver did not start: $(cat "$work/err")"
}
stop() {
    kill -TERM "$server"
    wait "$server" || fail "the server did not stop cleanly"
    server=""
}
"$voxserver" init --db "$work/v.db" >/dev/null
"$voxserver" publish --db "$work/v.db" "$campaign" >/dev/null

cat >"$work/voxserver.conf" <<CONF
# The server's settings
db = $work/v.db
listen = 127.0.0.2      # a second loopback address

log=$work/from-file.log
threads = 2
CONF
start --config "$work/voxserver.conf"
grep -q "listening on http://127.0.0.2:$port/" "$work/err" || fail "the file's address: $(cat "$work/err")"
curl -sS -o /dev/null "http://127.0.0.2:$port/status"
stop
grep -q "GET /status 200" "$work/from-file.log" || fail "the file's log was not written"

# The command line wins, whichever way it writes the option.
start --config "$work/voxserver.conf" --listen 127.0.0.3 "--log=$work/from-line.log"
grep -q "listening on http://127.0.0.3:$port/" "$work/err" || fail "the line's address: $(cat "$work/err")"
curl -sS -o /dev/null "http://127.0.0.3:$port/status"
stop
grep -q "GET /status 200" "$work/from-line.log" || fail "the line's log was not written"
[ "$(grep -c "GET /status" "$work/from-file.log")" = 1 ] || fail "the file's log was used too"

# Refused files: exit 2, the file, its line and why, serve's usage, no server.
refusals=(
    "prot = 9|voxserver: $work/bad.conf: line 2: \"prot\" is no option here"
    "port = abc|voxserver: $work/bad.conf: line 2: --port takes a number from 0 to 65535, not \"abc\""
    "listen 127.0.0.1|voxserver: $work/bad.conf: line 2: \"listen 127.0.0.1\" is not name = value"
    "config = other.conf|voxserver: $work/bad.conf: line 2: \"config\" is no option here"
    "out = x.csv|voxserver: $work/bad.conf: line 2: \"out\" is no option here"
)
for refusal in "${refusals[@]}"; do
    printf '# first\n%s\n' "${refusal%%|*}" >"$work/bad.conf"
    set +e
    timeout 10 "$voxserver" serve --db "$work/v.db" --config "$work/bad.conf" >/dev/null 2>"$work/err"
    rc=$?
    set -e
    [ "$rc" = 2 ] || fail "${refusal%%|*}: exit $rc"
    [ "$(head -1 "$work/err")" = "${refusal#*|}" ] || fail "${refusal%%|*}: $(head -1 "$work/err")"
    grep -q "^  serve " "$work/err" || fail "${refusal%%|*}: no usage"
done
set +e
timeout 10 "$voxserver" serve --config "$work/absent.conf" >/dev/null 2>"$work/err"
rc=$?
set -e
[ "$rc" = 2 ] || fail "a missing file: exit $rc"
[ "$(head -1 "$work/err")" = "voxserver: cannot read $work/absent.conf" ] || fail "$(cat "$work/err")"
echo ok
