#!/usr/bin/env bash
# The administration commands end to end, and a vote that survives the server being killed.
#   cli_test.sh VOXSERVER DEMO_CAMPAIGN [POSTGRES_STATE]
# With POSTGRES_STATE (the tests' cluster), on a database of its own there; else on SQLite.
set -euo pipefail
voxserver="$1"
campaign="$2"
work="$(mktemp -d)"
server=""
db="$work/v.db"
cluster=""
if [ -n "${3:-}" ]; then
    cluster="$(sed -n 2p "$3")"
    [ -n "$cluster" ] || { echo "FAIL: no cluster recorded in $3" >&2; exit 1; }
    name="cli_$$"
    psql "$cluster" -Atqc "CREATE DATABASE $name"
    db="${cluster/\/postgres\?//$name?}"
fi
cleanup() {
    [ -n "$server" ] && kill -9 "$server" 2>/dev/null || true
    rm -rf "$work"
    [ -z "$cluster" ] || psql "$cluster" -Atqc "DROP DATABASE IF EXISTS $name WITH (FORCE)"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
vs() { "$voxserver" "$@" --db "$db"; }

vs init | grep -q "schema" || fail "init"
vs publish "$campaign" | grep -q "published 7 items, 6 recipients" || fail "publish file"
vs publish --kind message --name notice --title "Office closed Monday" >/dev/null
vs list | head -1 | grep -q "notice" || fail "a published item goes first"
vs reorder water26 rail26 >/dev/null
vs list | sed -n 2p | grep -q "rail26" || fail "reorder"
vs withdraw notice >/dev/null
vs list | grep "notice" | grep -q "^  -" || fail "withdraw"
vs recipient sen9 --name "Senator Nine" --address nine@senate.example >/dev/null
vs recipient bad --name "Bad" --address "Not An Address" 2>/dev/null && fail "bad address accepted"
vs publish --name extra26 --title "Extra" --recipient "Senator Nine~sen9~1" >/dev/null ||
    fail "publish from arguments"
# Releases are checked before they are published (release_check.sh): an unsigned file is not.
printf 'MZ-not-really-a-program' >"$work/voxnew.exe"
vs publish-version 1.10 "$work/voxnew.exe" --authority /etc/ssl/certs/ca-certificates.crt \
    2>/dev/null && fail "an unsigned release"
vs nonsense 2>/dev/null && fail "an unknown command"

# The directory of offices and the crosswalk: imported whole, a malformed file refused with its
# line and field, changing nothing.
demo="$(dirname "$campaign")"
vs recipients import "$demo/offices.csv" | grep -q "imported 10 offices" || fail "offices import"
vs districts import "$demo/districts.csv" | grep -q "imported 15 ZIP code" || fail "crosswalk import"
{ head -3 "$demo/districts.csv"; echo "IL,6270,13,1"; } >"$work/bad.csv"
vs districts import "$work/bad.csv" >/dev/null 2>"$work/err" && fail "a malformed crosswalk"
grep -q "bad.csv: line 4: field zip5: \"6270\" is not a five-digit ZIP code; nothing was changed" \
    "$work/err" || fail "the refusal names line and field: $(cat "$work/err")"
printf 'code,name,chamber,state,district,email\nx1,Rep. X,house,IL,13,x@house.example\n' \
    >"$work/one.csv"
printf 'x2,"Rep. Y,house,IL,13,y@house.example\n' >>"$work/one.csv"
vs recipients import "$work/one.csv" >/dev/null 2>"$work/err" && fail "a malformed directory"
grep -q "one.csv: line 3: the quoting is broken" "$work/err" || fail "quoting: $(cat "$work/err")"
lookup="$(vs districts lookup 62704)"
echo "$lookup" | grep -q "^IL 62704  district 13  share 0.64$" || fail "lookup: $lookup"
echo "$lookup" | grep -q "^IL 62704  district 18  share 0.36$" || fail "second district: $lookup"
echo "$lookup" | grep -q "^  house  il-18  Rep. Mei Tanaka  (district 18)$" || fail "offices: $lookup"
vs districts lookup 99999 | grep -q "not in the crosswalk" || fail "an unknown ZIP code"
vs recipients list | grep -q '^oh-ss6,State Sen. Carla Benning,state-senate,OH,S6,,https://' ||
    fail "recipients list"
vs recipients list | grep -q '^paper1,"Letters Editor, The Daily Ledger",,,,letters@' ||
    fail "the campaign's own recipients are listed"
# A file that would remove most of the stored offices needs --replace.
printf 'code,name,chamber,state,district,email\nx1,Rep. X,house,IL,13,x@house.example\n' \
    >"$work/small.csv"
vs recipients import "$work/small.csv" >/dev/null 2>"$work/err" && fail "most offices removed"
grep -q "would remove 10 of the 10 stored offices; give --replace to replace them; nothing was" \
    "$work/err" || fail "the refusal asks for --replace: $(cat "$work/err")"
vs recipients list | grep -q '^oh-ss6,' || fail "a refused import changes nothing"
vs recipients import --replace "$work/small.csv" | grep -q "^imported 1 office (" ||
    fail "--replace"
vs recipients import --replace "$demo/offices.csv" >/dev/null || fail "the demo's offices again"

# A vote acknowledged by the server is on disk even when the server is killed at once. Started
# directly, not through vs(), so that $! is the server itself and not a subshell around it.
"$voxserver" serve --port 0 --db "$db" >"$work/port" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(head -1 "$work/port")"
body="email=ann%40example%2Eorg&hon=Dr.&first=Ann&last=Lee&addr=1%20Main%20St&apt=&city=Dayton"
body+="&state=OH&zip5=45402&phone=&vote=Yes&qnum=water26&sen1=checked&xsub1=paper1"
body+="&comments=Fix%20it&friends=bo%40example%2Eorg%0D%0A&qlink=&tref=voxmain&lf=1"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /cgi-bin/action3.cgi HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: %d\r\n\r\n%s' \
    "${#body}" "$body" >&3
reply="$(cat <&3)"
exec 3<&-
case "$reply" in
    "HTTP/1.1 200 OK"*$'\r\n\r\nOK\r\n'*) ;;
    *) fail "vote reply: $reply" ;;
esac
[ "$(cat "/proc/$server/comm" 2>/dev/null)" = voxserver ] || fail "the server is not the process killed"
kill -9 "$server"
wait "$server" 2>/dev/null || true
kill -0 "$server" 2>/dev/null && fail "the server outlived kill -9"
server=""
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && fail "something still listens on the server's port"

export_text="$(vs votes export)"
echo "$export_text" | grep -q '^1,.*,water26,Yes,ann@example.org,Dr.,Ann,Lee,' || fail "votes export"
echo "$export_text" | grep -q ',sen1 paper1,Fix it,voxmain' || fail "recipients in the export"
vs outbox export | grep -c 'jane.roe@senate.example\|letters@dailyledger.example' | grep -q 2 ||
    fail "outbox export"
vs invitations export | grep -q ',bo@example.org,ann@example.org,' || fail "invitations export"
vs invitations export --hand-over --out "$work/invite.csv" 2>"$work/err" || fail "hand-over"
grep -q ',bo@example.org,ann@example.org,' "$work/invite.csv" || fail "the handed-over file"
grep -q '^voxserver: 1 invitation handed over' "$work/err" || fail "hand-over: $(cat "$work/err")"
[ "$(vs invitations export | wc -l)" = 1 ] || fail "a handed-over invitation is kept"
# The relay's password comes from a file or the environment; a failed round says why and keeps
# the messages (nothing listens on loopback port 1).
relay=(outbox deliver --smtp-relay 127.0.0.1:1 --smtp-from votes@narvel.example --smtp-timeout 2)
env -u VOX_SMTP_PASSWORD "$voxserver" "${relay[@]}" --smtp-user narvel --db "$db" 2>"$work/err" &&
    fail "--smtp-user without a password"
grep -q 'needs a password' "$work/err" || fail "the missing password is not explained"
printf 'horse\n' >"$work/relay-password"
vs "${relay[@]}" --smtp-user narvel --smtp-password-file "$work/relay-password" >"$work/out" &&
    fail "a failed delivery exits 0"
# The relay away, the round ends at the first message; both stay waiting.
grep -q '^0 sent, 1 failed (message 1: .*127.0.0.1' "$work/out" || fail "the failure: $(cat "$work/out")"
vs outbox report | grep -c 'sent 0  waiting 1  failed 0  last reason: .*127.0.0.1' | grep -q 1 ||
    fail "outbox report: $(vs outbox report)"
vs outbox report | grep -c 'sent 0  waiting 1  failed 0$' | grep -q 1 ||
    fail "outbox report: $(vs outbox report)"
mkdir -p "$work/bounces/new" "$work/bounces/cur"
printf 'Subject: hello\n\nnot a bounce\n' >"$work/bounces/new/1.x"
vs outbox bounces --bounce-maildir "$work/bounces" | grep -q '^1 read, 0 failed a message, 1 named none$' ||
    fail "outbox bounces"
[ -e "$work/bounces/cur/1.x:2,S" ] || fail "a mail read is moved to cur/"
vs tallies --threshold 1 | grep -q '^water26 *Yes *1  No *0' || fail "tallies"
# One vote in all: below the threshold even as a total, so no count of it is shown.
vs tallies | grep -q '^water26 *too few votes to show' || fail "a question of one vote is shown"
vs tallies --by district | grep -q 'Yes' && fail "a district of one vote is shown"
vs tallies --by district --threshold 1 | grep -q '^    OH 10 *Yes *1  No *0  Rep. Samuel Ortega' ||
    fail "tallies by district"
vs tallies --by state 2>/dev/null && fail "tallies --by takes district"

# A voter's data: shown, exported as JSON, then forgotten with the tallies as they were.
vs voters show Ann@Example.org | grep -q '^  Contact:   Dr. Ann Lee, ' || fail "voters show"
vs voters show ann@example.org --format json | grep -q '"first": "Ann"' || fail "voters show json"
tallies_before="$(vs tallies --threshold 1)"
vs voters forget ann@example.org | grep -q '^  1 vote: contact details and comments erased' ||
    fail "voters forget"
[ "$(vs tallies --threshold 1)" = "$tallies_before" ] || fail "the tallies changed"
vs votes export | grep -q 'ann@example.org\|Ann,Lee' && fail "the forgotten voter is exported"
vs voters forget-friend bo@example.org | grep -q '^  0 invitations of this address deleted' ||
    fail "voters forget-friend"

# The whole database moved into a new file keeps every vote; a second copy into it is refused.
vs migrate-to "$work/moved.db" | grep -q '^copied 1 rows of votes$' || fail "migrate-to"
[ "$("$voxserver" votes export --db "$work/moved.db")" = "$(vs votes export)" ] ||
    fail "the moved votes differ"
[ "$("$voxserver" outbox export --db "$work/moved.db")" = "$(vs outbox export)" ] ||
    fail "the moved outbox differs"
vs migrate-to "$work/moved.db" 2>/dev/null && fail "migrate-to into a database with a campaign"
echo "ok"
