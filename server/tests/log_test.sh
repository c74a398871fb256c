#!/usr/bin/env bash
# The request log as operators run it: SIGHUP reopens the log under its name (logrotate's
# postrotate), `--log -` writes the lines to standard output (journald), and no line of the log
# carries a voter's e-mail address, name, street or phone after an end-to-end vote.
#   log_test.sh VOXSERVER DEMO_CAMPAIGN [POSTGRES_STATE]
# With POSTGRES_STATE (the tests' cluster), on a database of its own there; else on SQLite.
set -euo pipefail
voxserver="$1"
campaign="$2"
name=log
# shellcheck source=server_fixture.sh
source "$(dirname "$0")/server_fixture.sh" "${3:-}"
# Waits (20 s at most: a loaded machine) for a line matching PATTERN in FILE.
wait_for() {
    for _ in $(seq 400); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}
"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null

# SIGHUP after the log was moved away: the next request's line is in a new file of the name,
# made 0600, and the moved file keeps the lines before.
start "$work/port" "$work/err" --log "$work/requests.log"
curl -sS -o /dev/null "http://127.0.0.1:$port/status?before-rotation"
wait_for "$work/requests.log" "GET /status 200" || fail "no line for the first request"
mv "$work/requests.log" "$work/requests.log.1"
kill -HUP "$server"
for _ in $(seq 400); do [ -e "$work/requests.log" ] && break; sleep 0.05; done
[ -e "$work/requests.log" ] || fail "SIGHUP made no new log: $(cat "$work/err")"
[ "$(stat -c %a "$work/requests.log")" = 600 ] || fail "the new log is not 0600"
curl -sS -o /dev/null "http://127.0.0.1:$port/cgi-bin/voxmain.cgi?ver=1.09&auto=0"
wait_for "$work/requests.log" "GET /cgi-bin/voxmain.cgi 200" ||
    fail "the request after SIGHUP is not in the new log: $(cat "$work/requests.log")"
grep -q "voxmain.cgi" "$work/requests.log.1" && fail "the request after SIGHUP went to the old file"
kill -0 "$server" || fail "SIGHUP ended the server"

# An end-to-end vote (its feed request too), every personal field distinctive: none of them in
# the log, the stored vote has them all.
email="quill.zedediah@votersmail.example"
feed="/cgi-bin/voxmain.cgi?email=quill.zedediah%40votersmail.example&ver=1.09&state=OH&zip5=45402&auto=0"
curl -sS -o /dev/null "http://127.0.0.1:$port$feed"
vote="email=quill.zedediah%40votersmail%2Eexample&hon=Dr.&first=Zedediah&last=Quillfeather"
vote+="&addr=77%20Marigold%20Lane&apt=Unit%209&city=Dayton&state=OH&zip5=45402"
vote+="&phone=937-555-0142&vote=Yes&qnum=water26&sen1=checked&comments=Tell%20Ms%20Hartsock"
vote+="&qlink=&tref=voxmain&lf=1"
answer="$(curl -sS --data "$vote" "http://127.0.0.1:$port/cgi-bin/action3.cgi?email=$email")"
case "$answer" in "OK"*) ;; *) fail "the vote: $answer" ;; esac
"$voxserver" votes export --db "$db" >"$work/votes.csv"
for field in "$email" Zedediah Quillfeather "77 Marigold Lane" "Unit 9" 937-555-0142 Hartsock; do
    grep -q -- "$field" "$work/votes.csv" || fail "the vote was not stored with $field"
done
stop
grep -q "POST /cgi-bin/action3.cgi 200" "$work/requests.log" || fail "no line for the vote"
for field in quill.zedediah votersmail Zedediah Quillfeather Marigold "Unit 9" "Unit%209" \
    555-0142 5550142 Hartsock; do
    if grep -qi -- "$field" "$work/requests.log" "$work/requests.log.1" "$work/err"; then
        fail "the log carries $field: $(grep -i -- "$field" "$work/requests.log" "$work/err")"
    fi
done

# --log -: the port, then the lines, on standard output.
start "$work/stdout" "$work/err" --log -
curl -sS -o /dev/null "http://127.0.0.1:$port/status?journald"
wait_for "$work/stdout" "GET /status 200" || fail "--log - wrote no line: $(cat "$work/stdout")"
[ ! -e "$work/-" ] || fail "--log - made a file called -"
kill -HUP "$server"
sleep 0.2
kill -0 "$server" || fail "SIGHUP ended the server logging to standard output"
stop
echo ok
