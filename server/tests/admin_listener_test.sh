#!/usr/bin/env bash
# Where the administration listens: nowhere unless --admin-port is given; on 127.0.0.1 unless
# --admin-address says otherwise; never on the public port; over HTTPS only when the server has
# a certificate, its session cookie then Secure and bound to its origin (__Host-).
#   admin_listener_test.sh VOXSERVER CERTS_DIR [POSTGRES_STATE]
set -euo pipefail
voxserver="$1"
certs="$2"
here="$(cd "$(dirname "$0")" && pwd)"
name=admin_listener
# shellcheck source=server_fixture.sh
source "$here/server_fixture.sh" "${3:-}"
"$here/../../scripts/test-certs" "$certs"
"$voxserver" init --db "$db" >/dev/null
echo "correct horse battery" | "$voxserver" users add ann --role admin --db "$db" >/dev/null
admin_url() { sed -n 's|^voxserver: administration on \(https\?://[^/]*\)/$|\1|p' "$work/err"; }
status_of() { curl -s -o /dev/null -w '%{http_code}' "$@" || true; }

# Off unless asked for.
start "$work/port" "$work/err"
[ -z "$(admin_url)" ] || fail "an administration without --admin-port"
[ "$(status_of "http://127.0.0.1:$port/login")" = 404 ] || fail "the public port answers /login"
stop
for refused in "--admin-address 127.0.0.1|need --admin-port" \
               "--admin-port 0 --admin-address localhost|--admin-address takes an IPv4 or IPv6 address: localhost" \
               "--admin-port 0 --admin-origin admin.example.org|--admin-origin takes a scheme and a host" \
               "--admin-port 0 --admin-origin https://a.example/x|--admin-origin takes a scheme and a host" \
               "--port 8999 --admin-port 8999|the administration needs a port of its own"; do
    # shellcheck disable=SC2086
    if "$voxserver" serve --db "$db" ${refused%%|*} >/dev/null 2>"$work/err2"; then
        fail "serve ${refused%%|*} was taken"
    fi
    grep -qF -- "${refused#*|}" "$work/err2" || fail "${refused%%|*}: $(cat "$work/err2")"
done

# On loopback by default, not on the other loopback addresses.
start "$work/port" "$work/err" --admin-port 0
url="$(admin_url)"
case "$url" in http://127.0.0.1:*) ;; *) fail "the administration's address: $url" ;; esac
admin_port="${url##*:}"
[ "$(status_of "$url/login")" = 200 ] || fail "the login page"
[ "$(status_of --connect-timeout 5 "http://127.0.0.2:$admin_port/login")" = 000 ] ||
    fail "the administration answers on 127.0.0.2"
[ "$(status_of "http://127.0.0.1:$port/login")" = 404 ] || fail "the public port answers /login"
stop
start "$work/port" "$work/err" --admin-port 0 --admin-address 127.0.0.2
url="$(admin_url)"
case "$url" in http://127.0.0.2:*) ;; *) fail "--admin-address 127.0.0.2: $url" ;; esac
[ "$(status_of "$url/login")" = 200 ] || fail "the login page on 127.0.0.2"
stop

# Behind the balancer (--trusted-proxy): the staff member's own address is the one recorded.
start "$work/port" "$work/err" --admin-port 0 --trusted-proxy 127.0.0.1
url="$(admin_url)"
curl -s -o /dev/null -H "Origin: $url" -H "X-Forwarded-For: 192.0.2.44" \
    --data 'name=ann&password=correct+horse+battery' "$url/login"
stop
if [ -n "$cluster" ]; then
    seen="$(psql "$db" -Atqc "SELECT address FROM audit WHERE action = 'login'")"
else
    seen="$(sqlite3 "$db" "SELECT address FROM audit WHERE action = 'login'")"
fi
[ "$seen" = 192.0.2.44 ] || fail "the login recorded from: $seen"

# With a certificate: HTTPS only, the cookie Secure and __Host-.
start "$work/port" "$work/err" --admin-port 0 --tls-cert "$certs/server.pem" \
    --tls-key "$certs/server.key"
url="$(admin_url)"
case "$url" in https://127.0.0.1:*) ;; *) fail "the administration over TLS: $url" ;; esac
admin_port="${url##*:}"
[ "$(status_of "http://127.0.0.1:$admin_port/login")" != 200 ] || fail "plain HTTP answered"
curl -sS --cacert "$certs/ca.pem" -D "$work/headers" -o /dev/null -H "Origin: $url" \
    --data 'name=ann&password=correct+horse+battery' "$url/login" || fail "no HTTPS login"
grep -qi '^Set-Cookie: __Host-voxadmin=[0-9a-f]\{64\}; Path=/; HttpOnly; SameSite=Strict; Secure' \
    "$work/headers" || fail "the cookie over TLS: $(cat "$work/headers")"
grep -qi '^Strict-Transport-Security: max-age=31536000' "$work/headers" || fail "no HSTS"
cookie="$(sed -n 's/^Set-Cookie: \(__Host-voxadmin=[0-9a-f]*\);.*/\1/ip' "$work/headers" | tr -d '\r')"
[ "$(status_of --cacert "$certs/ca.pem" -b "$cookie" "$url/")" = 200 ] ||
    fail "the dashboard over TLS"
# The plain cookie's name is not taken over TLS.
[ "$(status_of --cacert "$certs/ca.pem" -b "voxadmin=${cookie#*=}" "$url/")" = 303 ] ||
    fail "the plain cookie was taken over TLS"
stop
echo "ok"
