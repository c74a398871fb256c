#!/usr/bin/env bash
# Every command answers --help with how it is used, and does nothing else; an unknown command
# says so and shows the usage.
#   usage_test.sh VOXSERVER
set -euo pipefail
voxserver="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# command words | a line its help shows
while IFS='|' read -r words shows; do
    # shellcheck disable=SC2086
    out="$("$voxserver" $words --help)" || fail "$words --help failed"
    case "$out" in *"$shows"*) ;; *) fail "$words --help: $out" ;; esac
done <<'CASES'
|  serve [--listen ADDR]
init|  init 
serve|  serve [--listen ADDR] [--port N]
publish|  publish --kind action|message
recipient|  recipient CODE --name NAME --address EMAIL
list|  list 
reorder|  reorder NAME...
withdraw|  withdraw NAME...
publish-version|  publish-version VERSION FILE --publisher CERT
releases|  releases withdraw VERSION
votes|  votes export [--out FILE]
invitations|  invitations export
outbox|  outbox deliver --smtp-relay
installations|  installations export
tallies|  tallies [--by district] [--threshold N]
recipients|  recipients import FILE.csv
districts|  districts lookup ZIP
webforms|  webforms export
voters|  voters forget-friend EMAIL
backup|  backup --to FILE
restore|  restore --from FILE
users|  users add NAME --role admin|editor|viewer
users|  users reset-password NAME
serve|        [--admin-port N [--admin-address ADDR] [--admin-origin URL]...]
serve|        [--release-publisher CERT [--release-authority CA]]  (with --admin-port)
CASES
[ ! -e voxserver.db ] || fail "--help opened a database"
"$voxserver" serve --help | grep -q "^  tallies " && fail "serve --help shows the other commands"
set +e
"$voxserver" nonsense >out 2>&1
rc=$?
set -e
[ "$rc" = 2 ] || fail "an unknown command exits $rc"
grep -q 'voxserver: no command "nonsense"' out || fail "unknown command: $(cat out)"
echo "ok"
