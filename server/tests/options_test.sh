#!/usr/bin/env bash
# Every command refuses a misspelt option, a number that does not parse or lies out of range, and
# an option without its value: exit 2, the refusal and that command's usage on stderr, and no
# database opened or created. Every command has such cases here, checked against --help.
#   options_test.sh VOXSERVER
set -euo pipefail
voxserver="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# command words | the rest of the command line | what stderr says first
# (a command that takes no operands refuses a stray word rather than pass it over)
cases="$(cat <<'CASES'
init|--dbb a.db|voxserver: unknown option --dbb
init|--db|voxserver: --db needs a value
init|stray.db|voxserver: unexpected operand "stray.db"
serve|--prot 9|voxserver: unknown option --prot
serve|--po 9|voxserver: unknown option --po
serve|--port abc|voxserver: --port takes a number from 0 to 65535, not "abc"
serve|--port 65536|voxserver: --port takes a number from 0 to 65535, not "65536"
serve|--port=-1|voxserver: --port takes a number from 0 to 65535, not "-1"
serve|--threads two|voxserver: --threads takes a number from 0 to 1024, not "two"
serve|--deadline 0|voxserver: --deadline takes a number from 1 to 86400, not "0"
serve|--per-address 1e3|voxserver: --per-address takes a number from 0 to 999999, not "1e3"
serve|--lock-wait 20x|voxserver: --lock-wait takes a number from 1 to 600000, not "20x"
serve|--tally-threshold 0|voxserver: --tally-threshold takes a number from 1 to 1000000, not "0"
serve|--smtp-interval=|voxserver: --smtp-interval takes a number from 1 to 86400, not ""
serve|--port 80 --port 81|voxserver: --port is given twice
serve|--log|voxserver: --log needs a value
serve|8080|voxserver: unexpected operand "8080"
serve|--tally-interval -5|voxserver: --tally-interval takes a number from 0 to 86400, not "-5"
serve|--smtp-timeout=2s|voxserver: --smtp-timeout takes a number from 1 to 3600, not "2s"
serve|--smtp-user|voxserver: --smtp-user needs a value
serve|--bounce-maildir|voxserver: --bounce-maildir needs a value
publish|x.vox --nmae n|voxserver: unknown option --nmae
publish|--name n --title|voxserver: --title needs a value
recipient|sen9 --adress a@b.example|voxserver: unknown option --adress
recipient|sen9 --name|voxserver: --name needs a value
list|--dbb a.db|voxserver: unknown option --dbb
list|--db|voxserver: --db needs a value
list|--db a.db b.db|voxserver: unexpected operand "b.db"
reorder|water26 --out x|voxserver: unknown option --out
reorder|water26 --db|voxserver: --db needs a value
withdraw|water26 -x|voxserver: unknown option -x
withdraw|water26 --db|voxserver: --db needs a value
publish-version|1.2 f.exe --publsher c.pem|voxserver: unknown option --publsher
publish-version|1.2 f.exe --publisher|voxserver: --publisher needs a value
releases list|--all|voxserver: unknown option --all
releases list|--db|voxserver: --db needs a value
releases withdraw|1.2 --forse|voxserver: unknown option --forse
releases withdraw|1.2 --db|voxserver: --db needs a value
votes list|--outt x.csv|voxserver: unknown option --outt
votes list|--out|voxserver: --out needs a value
votes export|--outt x.csv|voxserver: unknown option --outt
votes export|--out|voxserver: --out needs a value
votes export|x.csv|voxserver: unexpected operand "x.csv"
invitations export|--outt=x.csv|voxserver: unknown option --outt
invitations export|--out|voxserver: --out needs a value
outbox export|--ou x.csv|voxserver: unknown option --ou
outbox export|--out|voxserver: --out needs a value
outbox deliver|--smtp-rely h:25|voxserver: unknown option --smtp-rely
outbox deliver|--limit ten|voxserver: --limit takes a number from 1 to 1000000, not "ten"
outbox deliver|--limit 0|voxserver: --limit takes a number from 1 to 1000000, not "0"
outbox deliver|--smtp-from|voxserver: --smtp-from needs a value
outbox deliver|--smtp-timeout 0|voxserver: --smtp-timeout takes a number from 1 to 3600, not "0"
outbox deliver|--smtp-password x|voxserver: unknown option --smtp-password
outbox deliver|--bounce-address|voxserver: --bounce-address needs a value
outbox bounces|--bounce-mailsaid d|voxserver: unknown option --bounce-mailsaid
outbox bounces|--bounce-maildir|voxserver: --bounce-maildir needs a value
outbox report|--out x|voxserver: unknown option --out
outbox report|--db|voxserver: --db needs a value
installations export|--out-file x.csv|voxserver: unknown option --out-file
installations export|--out|voxserver: --out needs a value
tallies|--treshold 5|voxserver: unknown option --treshold
tallies|--threshold five|voxserver: --threshold takes a number from 1 to 1000000, not "five"
tallies|--by district --threshold 1000001|voxserver: --threshold takes a number from 1 to 1000000, not "1000001"
tallies|--by|voxserver: --by needs a value
recipients import|f.csv --replce|voxserver: unknown option --replce
recipients import|f.csv --db|voxserver: --db needs a value
recipients list|--dbb a.db|voxserver: unknown option --dbb
recipients list|--out|voxserver: --out needs a value
districts import|f.csv --dbb a.db|voxserver: unknown option --dbb
districts import|f.csv --db|voxserver: --db needs a value
districts lookup|62704 --sate IL|voxserver: unknown option --sate
districts lookup|62704 --state|voxserver: --state needs a value
webforms export|--outt x.csv|voxserver: unknown option --outt
webforms export|--out|voxserver: --out needs a value
migrate-to|b.db --dest c.db|voxserver: unknown option --dest
migrate-to|b.db --db|voxserver: --db needs a value
backup|--too x.db|voxserver: unknown option --too
backup|--to|voxserver: --to needs a value
backup|--to a.db stray.db|voxserver: unexpected operand "stray.db"
restore|--form x.db|voxserver: unknown option --form
restore|--from|voxserver: --from needs a value
serve|--config|voxserver: --config needs a value
serve|--metrics-address|voxserver: --metrics-address needs a value
serve|--retention 0|voxserver: --retention takes a number from 1 to 36500, not "0"
voters show|a@b.example --fromat json|voxserver: unknown option --fromat
voters show|a@b.example --format|voxserver: --format needs a value
voters forget|a@b.example --force|voxserver: unknown option --force
voters forget|a@b.example --db|voxserver: --db needs a value
voters forget-friend|a@b.example --al|voxserver: unknown option --al
voters forget-friend|a@b.example --db|voxserver: --db needs a value
users add|ann --rloe admin|voxserver: unknown option --rloe
users add|ann --role|voxserver: --role needs a value
users add|ann --password secret|voxserver: unknown option --password
users list|--all|voxserver: unknown option --all
users list|--db|voxserver: --db needs a value
users remove|ann --force|voxserver: unknown option --force
users remove|ann --db|voxserver: --db needs a value
users reset-password|ann --pasword x|voxserver: unknown option --pasword
users reset-password|ann --db|voxserver: --db needs a value
users role|ann --rol admin|voxserver: unknown option --rol
users role|ann --role|voxserver: --role needs a value
serve|--admin-port x|voxserver: --admin-port takes a number from 0 to 65535, not "x"
serve|--admin-port 65536|voxserver: --admin-port takes a number from 0 to 65535, not "65536"
serve|--admin-address|voxserver: --admin-address needs a value
serve|--admin-origin|voxserver: --admin-origin needs a value
serve|--release-publisher|voxserver: --release-publisher needs a value
serve|--release-authority|voxserver: --release-authority needs a value
CASES
)"

while IFS='|' read -r words rest says; do
    # shellcheck disable=SC2086
    set +e
    timeout 10 "$voxserver" $words $rest >out 2>err
    rc=$?
    set -e
    [ "$rc" = 2 ] || fail "$words $rest: exit $rc"
    [ "$(head -1 err)" = "$says" ] || fail "$words $rest: $(head -1 err)"
    grep -q "^  $words " err || fail "$words $rest: no usage of $words: $(cat err)"
    grep -q "^  init " err && [ "$words" != init ] && fail "$words $rest: every command's usage"
    [ ! -s out ] || fail "$words $rest wrote: $(cat out)"
    [ -z "$(ls -A | grep -v '^out$\|^err$')" ] || fail "$words $rest created $(ls -A)"
done <<<"$cases"

# Every command of the usage has its cases: a misspelt option, an option without its value, and
# a bad number when it takes a number.
"$voxserver" --help >usage
commands="$(sed -n 's/^  \([a-z][a-z-]*\)\( [a-z][a-z-]*\)\?\( .*\|$\)/\1\2/p' usage | sort -u)"
[ "$(echo "$commands" | wc -l)" -ge 20 ] || fail "the usage lists too few commands: $commands"
while read -r words; do
    grep -q "^$words|.*|voxserver: unknown option" <<<"$cases" || fail "$words: no misspelt option"
    grep -q "^$words|.*|voxserver: --.* needs a value" <<<"$cases" || fail "$words: no missing value"
    # shellcheck disable=SC2086
    "$voxserver" $words --help >help
    if grep -q '^    --[a-z-]* N ' help; then
        grep -q "^$words|.*takes a number" <<<"$cases" || fail "$words: no bad number"
    fi
done <<<"$commands"
echo "ok"
