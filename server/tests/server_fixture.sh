# What the server's shell tests share, sourced after setting voxserver and name (the database's
# prefix): a work folder removed at the end, the database ($db: a file there, or with
# POSTGRES_STATE in $1 a database of its own in the tests' cluster), and one server at a time
# started and stopped by its pid.
work="$(mktemp -d)"
server=""
db="$work/v.db"
cluster=""
if [ -n "${1:-}" ]; then
    cluster="$(sed -n 2p "$1")"
    [ -n "$cluster" ] || { echo "FAIL: no cluster recorded in $1" >&2; exit 1; }
    name="${name}_$$"
    psql "$cluster" -Atqc "CREATE DATABASE $name"
    db="${cluster/\/postgres\?//$name?}"
fi
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
    [ -z "$cluster" ] || psql "$cluster" -Atqc "DROP DATABASE IF EXISTS $name WITH (FORCE)"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
start() { # OUT ERR SERVE-OPTIONS...: starts the server on $db, its port in $port (a loaded
    # machine may take long to start a sanitized binary: a minute at most)
    local out="$1" err="$2"
    shift 2
    : >"$out" # emptied here, not by the child: a port left by the server before is not read
    "$voxserver" serve --db "$db" "$@" >"$out" 2>"$err" &
    server=$!
    for _ in $(seq 1200); do [ -s "$out" ] && break; sleep 0.05; done
    port="$(head -1 "$out")"
    [ -n "$port" ] || fail "voxserver did not start: $(cat "$err")"
}
stop() { # SIGTERM: a clean stop, exit 0
    kill -TERM "$server"
    wait "$server" || fail "the server did not stop cleanly"
    server=""
}
