#!/usr/bin/env bash
# The tests' cluster answers on its private socket only, and a database made in it is usable.
set -euo pipefail
state="$1"
url="$(sed -n 2p "$state")"
[ -n "$url" ] || { echo "no cluster recorded in $state" >&2; exit 1; }
[ "$(psql "$url" -Atc 'SHOW listen_addresses')" = "" ] || { echo "the cluster listens on TCP" >&2; exit 1; }
name="cluster_check_$$"
psql "$url" -Atqc "CREATE DATABASE $name"
trap 'psql "$url" -Atqc "DROP DATABASE IF EXISTS $name"' EXIT
[ "$(psql "${url/\/postgres?//$name?}" -Atc 'SELECT current_database()')" = "$name" ]
echo "cluster ok: $url"
