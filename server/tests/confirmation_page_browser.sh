#!/usr/bin/env bash
# The confirmation link as a voter's browser follows it: headless Chromium opens the link of
# the e-mail (the vote stays held), presses the page's button (the vote is forwarded), and
# opens the link again (refused as used); the test reads each page as the browser shows it and
# keeps screenshots in OUTPUT_FOLDER.
#   confirmation_page_browser.sh VOXSERVER OUTPUT_FOLDER
set -euo pipefail
voxserver="$1"
output="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -n "$server" ] && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v chromium >/dev/null || fail "chromium is not installed (scripts/bootstrap)"

cat >"$work/campaign.vox" <<'VOX'
[recipient sen1]
name = Senator Jane Roe
address = jane.roe@senate.example

[action river1]
title = Clean rivers by 2030
confirm = yes
recipient = Senator Jane Roe~sen1~1
VOX
db="$work/v.db"
"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$work/campaign.vox" >/dev/null
"$voxserver" serve --db "$db" --port 0 --public-url https://vote.narvel.example \
    >"$work/port" 2>"$work/log" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(head -1 "$work/port")"
[ -n "$port" ] || fail "voxserver did not start: $(cat "$work/log")"

body="email=ann%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt=&city=Town"
body+="&state=OH&zip5=45402&phone=&vote=Yes&qnum=river1&sen1=checked&comments=&qlink=&tref=voxmain&lf=1"
reply="$(curl -sf --data "$body" "http://127.0.0.1:$port/cgi-bin/action3.cgi")" || fail "vote not taken"
case "$reply" in "OK"*"look for our e-mail to ann@example.org"*) ;; *) fail "reply: $reply" ;; esac

forwarded() { sqlite3 "$db" "SELECT COUNT(*) FROM outbox WHERE purpose = 'forward'"; }
# The link and its e-mail come just after the reply, within a second.
mail=""
for _ in $(seq 100); do
    mail="$(sqlite3 "$db" "SELECT body FROM outbox WHERE purpose = 'confirmation'")"
    [ -n "$mail" ] && break
    sleep 0.05
done
token="$(echo "$mail" | sed -n 's|^https://vote.narvel.example/confirm?t=\([0-9]*-[0-9a-f]\{64\}\)$|\1|p')"
[ -n "$token" ] || fail "no link in the e-mail: $mail"
[ "$(forwarded)" = 0 ] || fail "forwarded before the link was opened"

# The link's host is the public one; the browser reaches this server on loopback.
link="http://127.0.0.1:$port/confirm?t=$token"
mkdir -p "$output"
out="$(cd "$output" && pwd)"
cat >"$work/steps" <<STEPS
open $link
text $work/opened.txt
shot $out/confirmation-page.png
click confirm
text $work/confirmed.txt
shot $out/confirmation-done.png
open $link
text $work/again.txt
STEPS
timeout 180 python3 "$here/cdp_pipe.py" "$work/profile" "$work/steps" || fail "the browser run failed"

expect() { grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2 (it reads: $(tr '\n' '|' <"$1"))"; }
expect "$work/opened.txt" "Please confirm your vote"
expect "$work/opened.txt" 'Yes on "Clean rivers by 2030"'
expect "$work/opened.txt" "Confirm my vote"
expect "$work/confirmed.txt" "Thank you: your vote is confirmed"
expect "$work/confirmed.txt" 'Yes on "Clean rivers by 2030"'
expect "$work/again.txt" "This link has already been used"
[ "$(forwarded)" = 1 ] || fail "forwarded $(forwarded) times, not once"
[ "$(sqlite3 "$db" "SELECT recipient_address FROM outbox WHERE purpose = 'forward'")" = \
  jane.roe@senate.example ] || fail "forwarded to the wrong address"
for shot in "$out/confirmation-page.png" "$out/confirmation-done.png"; do
    [ "$(identify -format '%k' "$shot")" -gt 8 ] || fail "$shot is blank"
done
echo "screenshots: $out/confirmation-page.png $out/confirmation-done.png"
