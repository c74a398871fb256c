#!/usr/bin/env bash
# The server over HTTPS: TLS 1.2 and 1.3 with modern ciphers answer the feed and the vote, older
# versions and weaker ciphers are refused, plain HTTP on the TLS port gets nothing, the
# redirecting port only ever redirects, and SIGHUP renews the certificate under load
# (tls_renewal_load.py).
#   tls_test.sh VOXSERVER DEMO_CAMPAIGN CERTS_DIR [POSTGRES_STATE]
# CERTS_DIR is made by scripts/test-certs when absent. With POSTGRES_STATE (the tests' cluster),
# on a database of its own there; else on SQLite.
set -euo pipefail
voxserver="$1"
campaign="$2"
certs="$3"
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/test-certs" "$certs"
name=tls
# shellcheck source=server_fixture.sh
source "$here/server_fixture.sh" "${4:-}"
votes_stored() { "$voxserver" votes list --db "$db" | wc -l; }

"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null

# A key that is not the certificate's is refused at the start, with the reason.
"$voxserver" serve --db "$db" --tls-cert "$certs/server.pem" --tls-key "$certs/wrong-host.key" \
    >/dev/null 2>"$work/err" && fail "a key that is not the certificate's was taken"
grep -q "the certificate and key are not usable: .*do not match" "$work/err" ||
    fail "the refusal says why: $(cat "$work/err")"
"$voxserver" serve --db "$db" --tls-cert "$certs/server.pem" >/dev/null 2>"$work/err" &&
    fail "a certificate without its key was taken"
grep -q -- "--tls-cert and --tls-key go together" "$work/err" || fail "$(cat "$work/err")"
"$voxserver" serve --db "$db" --http-redirect 0 >/dev/null 2>"$work/err" &&
    fail "a redirecting port without HTTPS was taken"
grep -q -- "--http-redirect needs --tls-cert and --tls-key" "$work/err" || fail "$(cat "$work/err")"

# The certificate files are copies: the renewal test writes over them.
cp "$certs/server.pem" "$work/cert.pem"
cp "$certs/server.key" "$work/key.pem"
"$voxserver" serve --db "$db" --threads 2 --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" \
    --http-redirect 0 --log "$work/requests.log" >"$work/ports" 2>"$work/err" &
server=$!
for _ in $(seq 100); do [ "$(wc -l <"$work/ports")" -ge 2 ] && break; sleep 0.05; done
port="$(sed -n 1p "$work/ports")"
redirect="$(sed -n 2p "$work/ports")"
{ [ -n "$port" ] && [ -n "$redirect" ]; } || fail "voxserver did not start: $(cat "$work/err")"
grep -q "listening on https://127.0.0.1:$port/" "$work/err" || fail "$(cat "$work/err")"

https="https://127.0.0.1:$port"
feed="/cgi-bin/voxmain.cgi?email=ann%40example.org&ver=1.09&state=OH&zip5=45402&auto=0"
vote="email=ann%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt=&city=Dayton"
vote+="&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&sen1=checked&comments=&qlink="
vote+="&tref=voxmain&lf=1"

# Versions and ciphers: what the client offers, and whether the server takes it. The client may
# go below its own default security level, so that what refuses is the server.
accepted=(
    "--tlsv1.2 --tls-max 1.2"
    "--tlsv1.2 --tls-max 1.2 --ciphers ECDHE-RSA-AES128-GCM-SHA256"
    "--tlsv1.2 --tls-max 1.2 --ciphers ECDHE-RSA-CHACHA20-POLY1305"
    "--tlsv1.3"
)
refused=(
    "--tlsv1.1 --tls-max 1.1 --ciphers DEFAULT@SECLEVEL=0"
    "--tlsv1.0 --tls-max 1.0 --ciphers DEFAULT@SECLEVEL=0"
    "--tlsv1.2 --tls-max 1.2 --ciphers ECDHE-RSA-AES128-SHA256"
    "--tlsv1.2 --tls-max 1.2 --ciphers AES128-GCM-SHA256"
)
for options in "${accepted[@]}"; do
    # shellcheck disable=SC2086
    curl -sS $options --cacert "$certs/ca.pem" "$https$feed" -o "$work/feed" ||
        fail "the feed over $options"
    [ "$(head -c 8 "$work/feed")" = DVOXFEED ] || fail "no feed over $options"
done
for options in "${refused[@]}"; do
    rm -f "$work/feed"
    # shellcheck disable=SC2086
    curl -s $options --cacert "$certs/ca.pem" "$https$feed" -o "$work/feed" &&
        fail "the server took $options"
    [ ! -s "$work/feed" ] || fail "bytes over $options"
done
answer="$(curl -sS --tlsv1.2 --cacert "$certs/ca.pem" --data "$vote" "$https/cgi-bin/action3.cgi")"
case "$answer" in "OK"$'\r\n<p>Thank you, Ann.'*) ;; *) fail "the vote over TLS: $answer" ;; esac
[ "$(votes_stored)" = 1 ] || fail "the vote over TLS was not stored"

# Plain HTTP on the TLS port: no feed, no vote, whatever comes back.
plain() { # REQUEST: sends it in the clear, prints what came back
    # The server may close before the whole request is written: not a failure of the test.
    trap '' PIPE
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf '%s' "$1" >&3 2>/dev/null || true
    timeout 5 cat <&3 || true
    exec 3<&-
}
reply="$(plain "GET $feed HTTP/1.0"$'\r\n\r\n' | tr -d '\0')"
case "$reply" in *DVOXFEED* | *"200 OK"*) fail "a feed in the clear on the TLS port" ;; esac
body="${vote/ann%40/bo%40}"
reply="$(plain "POST /cgi-bin/action3.cgi HTTP/1.0"$'\r\n'"Content-Type: application/x-www-form-urlencoded"$'\r\n'"Content-Length: ${#body}"$'\r\n\r\n'"$body" | tr -d '\0')"
case "$reply" in *OK*) fail "a vote in the clear on the TLS port: $reply" ;; esac

# The redirecting port: GET goes to the same address over HTTPS (301), any other method keeps
# it (308); never a feed or a vote. The Host header names the host when it is one.
redirects=(
    "GET|$feed||301|https://127.0.0.1:$port$feed"
    "GET|/status|example.org:80|301|https://example.org:$port/status"
    "GET|/|[::1]:8080|301|https://[::1]:$port/"
    "GET|/|evil\"host|301|https://127.0.0.1:$port/"
    "GET|/cgi-bin/forward.cgi?to=a%20b%26c||301|https://127.0.0.1:$port/cgi-bin/forward.cgi?to=a%20b%26c"
    "POST|/cgi-bin/action3.cgi||308|https://127.0.0.1:$port/cgi-bin/action3.cgi"
)
for case_ in "${redirects[@]}"; do
    IFS='|' read -r method target host status location <<<"$case_"
    headers=(-H "Host: $host")
    [ -n "$host" ] || headers=(-H "Host:")
    data=()
    [ "$method" = POST ] && data=(--data "${vote/ann%40/cy%40}")
    got="$(curl -s -o "$work/body" -X "$method" "${headers[@]}" "${data[@]}" \
        -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$redirect$target")"
    [ "$got" = "$status $location" ] || fail "$method $target (Host $host): $got"
    grep -q "DVOXFEED\|^OK" "$work/body" && fail "$method $target was answered in the clear"
done
[ "$(votes_stored)" = 1 ] || fail "a vote in the clear was stored"

# SIGHUP renews the certificate under load, none failing; then an unusable file keeps it.
load="$(python3 "$here/tls_renewal_load.py" "$port" "$server" "$certs/ca.pem" "$work/cert.pem" \
    "$work/key.pem" "$certs/server-renewed.pem" "$certs/server-renewed.key")" || fail "$load"
answered="$(echo "$load" | awk '{ print $6 }')"
[ "$(votes_stored)" = "$((answered + 1))" ] || fail "$answered votes answered, $(votes_stored) stored"
kill -TERM "$server"
wait "$server" || fail "the server did not stop cleanly"
server=""
grep -q " tls: serving the certificate of $work/cert.pem" "$work/requests.log" ||
    fail "the renewal is not logged"
grep -q " tls: the certificate was not renewed, the old one is still served: " \
    "$work/requests.log" || fail "the refused renewal is not logged"
echo "ok: $load"
