#!/usr/bin/env bash
# The metrics listener: off unless --metrics-address is given; GET /metrics there alone, in
# Prometheus's text format as promtool checks it, counting what was served: requests by route
# and status, votes by outcome, the feed cache, the outbox, the commits.
#   metrics_test.sh VOXSERVER DEMO_CAMPAIGN [POSTGRES_STATE]
# With POSTGRES_STATE (the tests' cluster), on a database of its own there; else on SQLite.
set -euo pipefail
voxserver="$1"
campaign="$2"
here="$(cd "$(dirname "$0")" && pwd)"
name=metrics
# shellcheck source=server_fixture.sh
source "$here/server_fixture.sh" "${3:-}"
command -v promtool >/dev/null || fail "promtool is missing (Debian's prometheus package)"
start_logged() { start "$work/port" "$work/err" --log "$work/requests.log" "$@"; }
status_of() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
# The value of the sample SERIES (name and labels, exactly) in FILE.
sample() { awk -v s="$2" '$1 == s { print $2 }' "$1"; }

"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null
"$voxserver" recipients import --db "$db" "$here/../demo/offices.csv" >/dev/null
"$voxserver" districts import --db "$db" "$here/../demo/districts.csv" >/dev/null

# Refused addresses: the reason, and no server.
for address in 9464 localhost:9464 127.0.0.1: 127.0.0.1:65536 "[::1]" 127.0.0.1:x; do
    if "$voxserver" serve --db "$db" --metrics-address "$address" >/dev/null 2>"$work/err"; then
        fail "--metrics-address $address was taken"
    fi
    grep -q -- "--metrics-address takes HOST:PORT" "$work/err" || fail "$address: $(cat "$work/err")"
done

# Off unless given: no listener, and /metrics is no page of the server's own port.
start_logged
grep -q "metrics" "$work/err" && fail "a metrics listener without --metrics-address"
[ "$(status_of "http://127.0.0.1:$port/metrics")" = 404 ] || fail "/metrics on the server's port"
stop

start_logged --metrics-address 127.0.0.1:0
metrics_port="$(sed -n 's|^voxserver: metrics on http://127.0.0.1:\([0-9]*\)/metrics$|\1|p' "$work/err")"
[ -n "$metrics_port" ] || fail "no metrics listener: $(cat "$work/err")"
metrics="http://127.0.0.1:$metrics_port/metrics"
[ "$(status_of "http://127.0.0.1:$port/metrics")" = 404 ] || fail "/metrics on the server's port"
[ "$(status_of "http://127.0.0.1:$metrics_port/status")" = 404 ] || fail "/status on the metrics port"
[ "$(status_of --data x "$metrics")" = 404 ] || fail "POST /metrics answered"

# Three feeds of one set of offices (built once, then from the cache), a vote, the same vote
# again (found a duplicate in a transaction of its own: two commits), a path the server does not
# have.
feed="/cgi-bin/voxmain.cgi?email=ann%40example.org&ver=1.09&state=OH&zip5=45402&auto=0"
for _ in 1 2 3; do curl -sS -o /dev/null "http://127.0.0.1:$port$feed"; done
vote="email=ann%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt=&city=Dayton"
vote+="&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&sen1=checked&comments=&qlink="
vote+="&tref=voxmain&lf=1"
for want in OK VOTED; do
    answer="$(curl -sS --data "$vote" "http://127.0.0.1:$port/cgi-bin/action3.cgi")"
    case "$answer" in "$want"*) ;; *) fail "the vote, expecting $want: $answer" ;; esac
done
[ "$(status_of "http://127.0.0.1:$port/no-such-page")" = 404 ] || fail "/no-such-page"
curl -sS -o "$work/metrics" -D "$work/headers" "$metrics"
grep -qi "^content-type: text/plain; version=0.0.4" "$work/headers" || fail "$(cat "$work/headers")"
promtool check metrics <"$work/metrics" || fail "promtool refuses the page"

expected=(
    'voxserver_http_requests_total{route="/cgi-bin/voxmain.cgi",status="200"}|3'
    'voxserver_http_requests_total{route="/cgi-bin/action3.cgi",status="200"}|2'
    'voxserver_http_requests_total{route="other",status="404"}|2'
    'voxserver_http_request_duration_seconds_count{route="/cgi-bin/voxmain.cgi"}|3'
    'voxserver_http_request_duration_seconds_bucket{route="/cgi-bin/action3.cgi",le="+Inf"}|2'
    'voxserver_votes_total{outcome="stored"}|1'
    'voxserver_votes_total{outcome="duplicate"}|1'
    'voxserver_votes_total{outcome="refused"}|0'
    'voxserver_votes_total{outcome="failed"}|0'
    'voxserver_dropped_recipients_total|0'
    'voxserver_feed_cache_misses_total|1'
    'voxserver_feed_cache_hits_total|2'
    'voxserver_outbox_messages{state="waiting"}|1'
    'voxserver_outbox_messages{state="sent"}|0'
    'voxserver_outbox_messages{state="failed"}|0'
    'voxserver_commit_batch_votes_count|2'
    'voxserver_commit_batch_votes_bucket{le="1"}|2'
    'voxserver_commit_duration_seconds_count|2'
    'voxserver_database_errors_total|0'
    'voxserver_open_connections|0'
)
for line in "${expected[@]}"; do
    series="${line%|*}"
    [ "$(sample "$work/metrics" "$series")" = "${line##*|}" ] ||
        fail "$series is $(sample "$work/metrics" "$series"), not ${line##*|}"
done
memory="$(sample "$work/metrics" process_resident_memory_bytes)"
[ "${memory:-0}" -gt 1000000 ] || fail "resident memory $memory"
# Counters count on: the scrape itself is not a request of the server's.
curl -sS -o /dev/null "http://127.0.0.1:$port$feed"
curl -sS -o "$work/metrics" "$metrics"
[ "$(sample "$work/metrics" 'voxserver_http_requests_total{route="/cgi-bin/voxmain.cgi",status="200"}')" = 4 ] ||
    fail "the fourth feed was not counted"
[ "$(sample "$work/metrics" voxserver_feed_cache_hits_total)" = 3 ] || fail "the cache's hit"
stop
echo ok
