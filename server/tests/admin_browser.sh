#!/usr/bin/env bash
# The web administration in a real browser (headless Chromium, admin_browser.py): the server
# started with --admin-port on the demo campaign with two votes, three users made with the
# users command (their passwords on standard input), then every step of admin_browser.py.
# Screenshots land in OUTPUT_FOLDER.
#   admin_browser.sh VOXSERVER DEMO_CAMPAIGN OUTPUT_FOLDER [POSTGRES_STATE]
# With POSTGRES_STATE (the tests' cluster), on a database of its own there; else on SQLite.
set -euo pipefail
voxserver="$1"
campaign="$2"
output="$3"
here="$(cd "$(dirname "$0")" && pwd)"
name=admin_browser
# shellcheck source=server_fixture.sh
source "$here/server_fixture.sh" "${4:-}"
command -v chromium >/dev/null || fail "chromium is not installed (scripts/bootstrap)"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (scripts/bootstrap)"

"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null
for user in ann:admin eve:editor vic:viewer; do
    echo "correct horse battery" | "$voxserver" users add "${user%%:*}" --role "${user#*:}" \
        --db "$db" >/dev/null || fail "users add $user"
done
# No password on the command line, ever: the option does not exist.
if "$voxserver" users add zed --role viewer --password "correct horse battery" --db "$db" \
    </dev/null >/dev/null 2>&1; then
    fail "a password was taken from the command line"
fi

start "$work/port" "$work/err" --admin-port 0
admin="$(sed -n 's|^voxserver: administration on \(http://127.0.0.1:[0-9]*\)/$|\1|p' "$work/err")"
[ -n "$admin" ] || fail "no administration listener: $(cat "$work/err")"
# Never on the public port: there the administration's pages are not found.
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/login")" = 404 ] ||
    fail "the public port answers /login"

# vote N: a Yes for water26 from Ohio, its one box checked (one message waits in the outbox).
vote() {
    local body="email=v$1%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt="
    body+="&city=Town&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&sen1=checked&comments=&qlink=&tref=voxmain&lf=1"
    curl -sf -o /dev/null --data "$body" "http://127.0.0.1:$port/cgi-bin/action3.cgi" ||
        fail "vote $1 was not taken"
}
vote 1
vote 2

mkdir -p "$output"
timeout 280 python3 "$here/admin_browser.py" "$admin" "$db" \
    "$here/../src/web/admin/admin_routes.cpp" "$(cd "$output" && pwd)" "$work/profile" ||
    { tail -8 "$work/err" >&2; fail "the browser run failed"; }
stop
echo "ok"
