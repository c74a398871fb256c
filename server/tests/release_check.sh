#!/usr/bin/env bash
# publish-version publishes only a program signed by the organisation's publisher whose version
# information names Voxtally and the version given, newer than the current release; the
# releases can be listed and withdrawn. The programs are small ones made here with their own
# version information, signed by a test authority's publisher or by another publisher of it.
#   release_check.sh VOXSERVER
set -euo pipefail
voxserver="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
vs() { "$voxserver" "$@" --db "$work/v.db"; }

# A test authority, our publisher and another publisher of the same authority.
. "$here/release_signing.sh"
test_authority
program v110 Voxtally 1.10
program v111 Voxtally 1.11
program v109 Voxtally 1.09
program v112 Voxtally 1.12
program other Othertally 1.10
program bare - -
for p in v110 v111 v109 v112 other bare; do sign "$p-unsigned.exe" "$p.exe" publisher; done
sign v110-unsigned.exe v110-foreign.exe foreign
# One byte of the signed program changed afterwards (in its DOS stub text).
cp v110.exe v110-tampered.exe
printf 'X' | dd of=v110-tampered.exe bs=1 seek=78 conv=notrunc 2>/dev/null
printf 'MZ not a program' >notaprogram.exe

vs init >/dev/null
trust=(--publisher publisher.crt --authority ca.crt)
# version | file | options | exit code | what the message says
while IFS='|' read -r version file options code message; do
    [ -z "$version" ] && continue
    # shellcheck disable=SC2086
    set +e
    out="$(vs publish-version "$version" "$file" $options 2>&1)"
    rc=$?
    set -e
    [ "$rc" = "$code" ] || fail "publish-version $version $file $options: exit $rc: $out"
    case "$out" in *"$message"*) ;; *) fail "publish-version $version $file: '$out' lacks '$message'" ;; esac
done <<CASES
1.10|v110-unsigned.exe|${trust[*]}|1|v110-unsigned.exe carries no Authenticode signature
1.10|v110-foreign.exe|${trust[*]}|1|v110-foreign.exe is signed by another publisher (/O=Test/CN=Test foreign), not by /O=Test/CN=Test publisher
1.10|v110-tampered.exe|${trust[*]}|1|v110-tampered.exe was changed after it was signed
1.10|v110.exe|--authority publisher.crt|1|v110.exe: its signature by /O=Test/CN=Test publisher does not verify against publisher.crt
1.10|v110.exe||1|name the organisation's publisher
1.10|other.exe|${trust[*]}|1|other.exe is not Voxtally: its version information names "Othertally"
1.10|bare.exe|${trust[*]}|1|bare.exe carries no version information naming its product
1.10|notaprogram.exe|${trust[*]}|1|notaprogram.exe is not a Windows program osslsigncode can read
2|v110.exe|${trust[*]}|1|v110.exe is version "1.10" (its ProductVersion), not 2
1.10|v110.exe|--publisher publisher.der --authority ca.crt|0|published version 1.10
1.09|v109.exe|${trust[*]}|1|version 1.09 is not newer than the current release 1.10
1.10|v110.exe|${trust[*]}|1|version 1.10 was published before
1.11|v111.exe|--authority ca.crt|0|published version 1.11
CASES

vs releases list >list
grep -q '^1.11 .* current, offered to older programs$' list || fail "releases list: $(cat list)"
grep -q '^1.10 .* superseded$' list || fail "releases list: $(cat list)"
vs releases withdraw 1.11 | grep -q "withdrew version 1.11; it is no longer offered; programs older than 1.10 are offered that release" ||
    fail "withdraw"
vs releases list | grep -q '^1.11 .* withdrawn 20' || fail "a withdrawn release is listed so"
vs releases list | grep -q '^1.10 .* current' || fail "the release before takes its place"
{ vs releases withdraw 1.11 2>&1 || true; } | grep -q "version 1.11 was withdrawn at" || fail "withdrawn twice"
{ vs releases withdraw 9.99 2>&1 || true; } | grep -q "no release has the version 9.99" || fail "unknown version"
{ vs publish-version 1.11 v111.exe "${trust[@]}" 2>&1 || true; } | grep -q "version 1.11 was published before and withdrawn" ||
    fail "a withdrawn version published again"
vs publish-version 1.12 v112.exe "${trust[@]}" | grep -q "published version 1.12" || fail "1.12"
echo "ok"
