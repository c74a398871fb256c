#!/usr/bin/env bash
# The files that hold voters' details are the server's alone, whatever the umask: the database
# and its -wal and -shm files, the log and every export are made 0600; serve warns about a
# database that others may read.
#   file_modes.sh VOXSERVER DEMO_CAMPAIGN [POSTGRES_STATE]
# With POSTGRES_STATE (the tests' cluster) the database is there and only the log and the
# exports are files.
set -euo pipefail
voxserver="$1"
campaign="$2"
work="$(mktemp -d)"
server=""
cluster=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
    [ -z "$cluster" ] || psql "$cluster" -Atqc "DROP DATABASE IF EXISTS $name WITH (FORCE)"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mode() { stat -c %a "$1"; }

for mask in 000 022; do
    run="$work/umask-$mask"
    mkdir "$run"
    db="$run/v.db"
    if [ -n "${3:-}" ]; then
        cluster="$(sed -n 2p "$3")"
        name="modes_$$_$mask"
        psql "$cluster" -Atqc "CREATE DATABASE $name"
        db="${cluster/\/postgres\?//$name?}"
    fi
    (
        umask "$mask"
        "$voxserver" init --db "$db" >/dev/null
        "$voxserver" publish --db "$db" "$campaign" >/dev/null
    )
    (umask "$mask" && exec "$voxserver" serve --db "$db" --port 0 --log "$run/serve.log") \
        >"$run/port" 2>"$run/err" &
    server=$!
    for _ in $(seq 100); do [ -s "$run/port" ] && break; sleep 0.05; done
    port="$(head -1 "$run/port")"
    [ -n "$port" ] || fail "voxserver did not start: $(cat "$run/err")"
    body="email=ann%40example%2Eorg&hon=&first=Ann&last=Lee&addr=1%20Main%20St&apt=&city=Town"
    body+="&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&comments=&qlink=&tref=voxmain&lf=1"
    curl -sf -o /dev/null --data "$body" "http://127.0.0.1:$port/cgi-bin/action3.cgi" ||
        fail "the vote was not taken"
    (umask "$mask" && "$voxserver" votes export --db "$db" --out "$run/votes.csv")
    (umask "$mask" && "$voxserver" webforms export --db "$db" --out "$run/webforms.csv")
    files=("$run/serve.log" "$run/votes.csv" "$run/webforms.csv")
    [ -z "$cluster" ] && files+=("$db" "$db-wal" "$db-shm")
    for file in "${files[@]}"; do
        [ -e "$file" ] || fail "umask $mask: $file was not made"
        [ "$(mode "$file")" = 600 ] || fail "umask $mask: $file has mode $(mode "$file")"
    done
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=""
    grep -q "warning" "$run/err" && fail "umask $mask: a warning about private files: $(cat "$run/err")"
    [ -z "$cluster" ] || psql "$cluster" -Atqc "DROP DATABASE $name WITH (FORCE)"
done

# A database made before, readable by others: serve says so, naming the file and its mode.
if [ -z "$cluster" ]; then
    db="$work/umask-022/v.db"
    chmod 644 "$db"
    "$voxserver" serve --db "$db" --port 0 >"$work/port" 2>"$work/err" &
    server=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
    grep -q "^voxserver: warning: $db can be read by other users (mode 0644)" "$work/err" ||
        fail "no warning about a readable database: $(cat "$work/err")"
fi
echo ok
