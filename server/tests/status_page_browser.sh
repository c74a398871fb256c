#!/usr/bin/env bash
# The status page as a reader's browser shows it: headless Chromium renders /status after votes
# from two states, and the test reads back its text and the chart's labels from the page the
# browser built, and keeps a screenshot in OUTPUT_FOLDER.
#   status_page_browser.sh VOXSERVER DEMO_CAMPAIGN OUTPUT_FOLDER
set -euo pipefail
voxserver="$1"
campaign="$2"
output="$3"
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

db="$work/v.db"
"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null
"$voxserver" serve --db "$db" --port 0 >"$work/port" 2>"$work/log" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(head -1 "$work/port")"
[ -n "$port" ] || fail "voxserver did not start: $(cat "$work/log")"

# vote N STATE Yes|No
vote() {
    local body="email=v$1%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt="
    body+="&city=Town&state=$2&zip5=45402&phone=&vote=$3&qnum=water26&sen1=checked&comments=&qlink=&tref=voxmain&lf=1"
    curl -sf -o /dev/null --data "$body" "http://127.0.0.1:$port/cgi-bin/action3.cgi" ||
        fail "vote $1 was not taken"
}
n=0
for answer in Yes Yes Yes Yes Yes Yes Yes No No No; do vote $((n++)) IL $answer; done
for answer in Yes Yes Yes Yes Yes Yes Yes Yes No No No; do vote $((n++)) OH $answer; done
vote $((n++)) TX No

browser=(chromium --headless --disable-gpu --disable-quic --no-first-run
         --disable-background-networking --disable-component-update --disable-sync
         --user-data-dir="$work/profile")
# Chromium's sandbox does not run as root.
[ "$(id -u)" = 0 ] && browser+=(--no-sandbox)
url="http://127.0.0.1:$port/status"
timeout 120 "${browser[@]}" --dump-dom "$url" >"$work/dom.html" 2>"$work/browser.log" ||
    fail "chromium could not render $url: $(tail -5 "$work/browser.log")"
mkdir -p "$output"
shot="$(cd "$output" && pwd)/status-page.png"
rm -f "$shot"
timeout 120 "${browser[@]}" --window-size=900,1400 --screenshot="$shot" "$url" \
    >/dev/null 2>>"$work/browser.log" || fail "no screenshot: $(tail -5 "$work/browser.log")"

# The page as the browser built it: its text, and the chart's labels (SVG text elements).
dom="$(tr -d '\n' <"$work/dom.html")"
expect() { case "$dom" in *"$1"*) ;; *) fail "the rendered page lacks: $1" ;; esac; }
expect "<h1>Campaign status</h1>"
expect "All questions: 22 votes, Yes 15 (68%), No 7 (32%)."
expect ">water26: Renew the Clean Water Act funding for small towns</text>"
expect ">Yes 15 (68%)</text>"
expect ">No 7 (32%)</text>"
expect ">rail26: Restore the daily passenger train to the valley</text>"
# Texas's one vote would be the total less Illinois and Ohio: Illinois joins it as other.
expect "<td>water26</td><td>OH</td><td>8</td><td>3</td><td>11</td>"
expect "<td>water26</td><td>other</td><td>7</td><td>4</td><td>11</td>"
expect "action <b>vote26</b>: Same-day voter registration at every polling place — waits: the feed's six slots are taken"
expect "No program release is published."
# No relay: every message waits, and the page says so per office.
expect "<h2>Delivery to the offices</h2>"
expect "<tr><td>Senator Jane Roe &lt;jane.roe@senate.example&gt;</td><td>0</td><td>22</td><td>0</td><td></td></tr>"
case "$dom" in *">TX<"*|*">IL<"*) fail "a state the total would tell is shown" ;; esac
case "$dom" in *"example.org"*) fail "the page shows a voter's address" ;; esac

# A picture, not a blank page: the size asked for and the colours of text and bars.
[ "$(identify -format '%wx%h' "$shot")" = 900x1400 ] || fail "screenshot size"
colours="$(identify -format '%k' "$shot")"
[ "$colours" -gt 16 ] || fail "the screenshot has only $colours colours"
echo "screenshot: $shot"
echo "ok"
