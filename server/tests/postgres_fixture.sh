#!/usr/bin/env bash
# The PostgreSQL cluster the tests of one build tree share: "start STATE" starts a private
# cluster and writes its folder and connection string to STATE (two lines); "stop STATE" stops
# and removes it. Each test makes a database of its own in it.
set -euo pipefail
cluster="$(dirname "$0")/../../scripts/pg-cluster"
state="${2:?postgres_fixture.sh start|stop STATE}"
case "$1" in
start)
    if [ -f "$state" ]; then
        "$cluster" destroy "$(head -n 1 "$state")" || true
        rm -f "$state"
    fi
    "$cluster" start >"$state.new"
    mv "$state.new" "$state"
    cat "$state"
    ;;
stop)
    [ -f "$state" ] || exit 0
    "$cluster" destroy "$(head -n 1 "$state")"
    rm -f "$state"
    ;;
*)
    echo "usage: postgres_fixture.sh start|stop STATE" >&2
    exit 2
    ;;
esac
