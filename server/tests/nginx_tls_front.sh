#!/usr/bin/env bash
# Several servers behind nginx, which terminates TLS, as server/README.md shows it: two
# voxservers on one PostgreSQL database, nginx on loopback ports of its own with a temporary
# configuration of the README's form; a feed and votes cross it over HTTPS, both servers answer,
# each vote is stored once, and nginx's plain-HTTP port only redirects.
#   nginx_tls_front.sh VOXSERVER DEMO_CAMPAIGN CERTS_DIR POSTGRES_STATE
set -euo pipefail
voxserver="$1"
campaign="$2"
certs="$3"
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../../scripts/test-certs" "$certs"
certs="$(cd "$certs" && pwd)"
command -v nginx >/dev/null || { echo "FAIL: nginx is not installed (scripts/bootstrap)" >&2; exit 1; }
cluster="$(sed -n 2p "$4")"
[ -n "$cluster" ] || { echo "FAIL: no cluster recorded in $4" >&2; exit 1; }
name="nginx_tls_$$"
psql "$cluster" -Atqc "CREATE DATABASE $name"
db="${cluster/\/postgres\?//$name?}"
work="$(mktemp -d)"
chmod a+rx "$work" # nginx's workers run as their own user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    psql "$cluster" -Atqc "DROP DATABASE IF EXISTS $name WITH (FORCE)"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null
backends=()
for n in 1 2; do
    "$voxserver" serve --db "$db" --threads 1 --per-address 0 --log "$work/server$n.log" \
        >"$work/port$n" 2>"$work/err$n" &
    pids+=($!)
done
for n in 1 2; do
    for _ in $(seq 100); do [ -s "$work/port$n" ] && break; sleep 0.05; done
    port="$(head -1 "$work/port$n")"
    [ -n "$port" ] || fail "voxserver $n did not start: $(cat "$work/err$n")"
    backends+=("$port")
done

# Two free loopback ports for nginx: asked of the kernel, then let go just before nginx binds.
read -r https_port http_port < <(python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 256; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;

    upstream voxservers {
        server 127.0.0.1:${backends[0]};
        server 127.0.0.1:${backends[1]};
    }
    server {
        listen 127.0.0.1:$https_port ssl;
        ssl_certificate $certs/server.pem;
        ssl_certificate_key $certs/server.key;
        ssl_protocols TLSv1.2 TLSv1.3;
        ssl_ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305;
        client_max_body_size 300k;
        location / {
            proxy_pass http://voxservers;
            proxy_set_header Connection close;
        }
    }
    server {
        listen 127.0.0.1:$http_port;
        return 301 https://\$host:$https_port\$request_uri;
    }
}
CONF
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
pids+=($!)
https="https://127.0.0.1:$https_port"
for _ in $(seq 100); do
    curl -s --cacert "$certs/ca.pem" -o /dev/null "$https/" && break
    sleep 0.05
done

feed="/cgi-bin/voxmain.cgi?email=ann%40example.org&ver=1.09&state=OH&zip5=45402&auto=0"
for n in 1 2 3 4; do
    curl -sS --tlsv1.2 --cacert "$certs/ca.pem" "$https$feed&ser=0123456789ABCDE$n" -o "$work/feed" ||
        fail "feed $n through nginx: $(cat "$work/nginx/error.log")"
    [ "$(head -c 8 "$work/feed")" = DVOXFEED ] || fail "feed $n through nginx is no feed"
done
for n in 1 2 3 4; do
    vote="email=voter$n%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt="
    vote+="&city=Dayton&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&sen1=checked"
    vote+="&comments=&qlink=&tref=voxmain&lf=1"
    answer="$(curl -sS --tlsv1.2 --cacert "$certs/ca.pem" --data "$vote" "$https/cgi-bin/action3.cgi")"
    case "$answer" in "OK"$'\r\n<p>Thank you, Ann.'*) ;; *) fail "vote $n through nginx: $answer" ;; esac
done
curl -s --tlsv1.1 --tls-max 1.1 --ciphers DEFAULT@SECLEVEL=0 --cacert "$certs/ca.pem" \
    -o /dev/null "$https$feed" && fail "nginx took TLS 1.1"
got="$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http_port$feed")"
[ "$got" = "301 $https$feed" ] || fail "nginx's plain port: $got"

kill "${pids[0]}" "${pids[1]}"
wait "${pids[0]}" "${pids[1]}" || fail "a server did not stop cleanly"
for n in 1 2; do
    served="$(grep -c ' /cgi-bin/' "$work/server$n.log" || true)"
    [ "$served" -ge 2 ] || fail "server $n answered $served requests of 8: $(cat "$work/server$n.log")"
done
stored="$("$voxserver" votes list --db "$db" | wc -l)"
[ "$stored" = 4 ] || fail "$stored votes stored of 4"
echo "ok: feeds and votes over HTTPS through nginx to servers on ports ${backends[*]}"
