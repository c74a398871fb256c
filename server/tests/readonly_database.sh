#!/usr/bin/env bash
# A database the server cannot write is refused at start, by serve and by the commands alike,
# with a message that names the file; so is one that another process keeps locked, after the
# start's wait for the lock.
#   readonly_database.sh VOXSERVER DEMO_CAMPAIGN
set -euo pipefail
voxserver="$1"
campaign="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/data"
db="$work/data/voxserver.db"
"$voxserver" init --db "$db" >/dev/null
"$voxserver" publish --db "$db" "$campaign" >/dev/null

# Root writes through file modes: a read-only mount of the folder, in a namespace of our own.
# Root needs no user namespace for it (many containers refuse one); others map themselves to root.
namespace=""
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    namespace=-m
elif unshare -rm true 2>/dev/null; then
    namespace=-rm
fi
readonly_run() {
    if [ -n "$namespace" ]; then
        unshare "$namespace" sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' \
            "$work/data" "$@"
    elif [ "$(id -u)" != 0 ]; then
        chmod a-w "$work/data" "$db"*
        "$@"
        chmod u+w "$work/data" "$db"*
    else
        echo "readonly_database: no mount namespace and running as root" >&2
        exit 1
    fi
}

for words in "serve --port 0" "publish $campaign" "withdraw rail26"; do
    # shellcheck disable=SC2086
    if readonly_run timeout 30 "$voxserver" $words --db "$db" >"$work/out" 2>&1; then
        fail "$words on a read-only database succeeded: $(cat "$work/out")"
    fi
    grep -q "voxserver: $db: the database cannot be opened for writing" "$work/out" ||
        fail "$words: $(cat "$work/out")"
done
# Another process holds the write lock for longer than serve waits at its start.
# It lets go when its input closes, at the end of this script at the latest.
exec 3> >(exec sqlite3 "$db")
echo 'BEGIN EXCLUSIVE;' >&3
sleep 0.5
if timeout 60 "$voxserver" serve --db "$db" --port 0 >"$work/out" 2>&1; then
    fail "serve on a locked database started: $(cat "$work/out")"
fi
grep -q "voxserver: $db: cannot lock the database: database is locked (another process holds its write lock)" \
    "$work/out" || fail "serve on a locked database: $(cat "$work/out")"
exec 3>&-
echo "ok"
