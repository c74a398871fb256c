#!/usr/bin/env bash
# scripts/check-function-length passes a function of 60 lines and names one of 61, a template,
# a member defined in its class, and a function made long by a lambda; braces in comments and
# texts do not confuse it.
#   function_length_check.sh CHECK
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A function NAME of LINES lines (signature to closing brace), indented by INDENT.
function_of() {
    local name="$1" lines="$2" indent="${3:-}"
    echo "${indent}int $name(int a) {"
    for ((i = 0; i < lines - 3; ++i)); do echo "$indent    a += $i; // { \"}\""; done
    echo "$indent    return a;"
    echo "$indent}"
}
{
    echo "namespace x {"
    function_of Sixty 60
    echo "template <typename T>"
    function_of LongTemplate 61
    echo "class C {"
    echo "  public:"
    function_of LongMember 61 "    "
    echo "};"
    echo "int WithLambda(int a) {"
    echo "    auto f = [&](int b) {"
    for ((i = 0; i < 57; ++i)); do echo "        b += $i;"; done
    echo "        return b;"
    echo "    };"
    echo "    return f(a);"
    echo "}"
    echo "} // namespace x"
} >"$work/long.cpp"
set +e
"$check" "$work" >"$work/out" 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "exit $rc: $(cat "$work/out")"
grep -q "long.cpp:.*: LongTemplate has 61 lines, over 60" "$work/out" || fail "$(cat "$work/out")"
grep -q ": LongMember has 61 lines, over 60" "$work/out" || fail "$(cat "$work/out")"
grep -q ": WithLambda has 63 lines, over 60" "$work/out" || fail "$(cat "$work/out")"
grep -q "Sixty " "$work/out" && fail "a function of 60 lines: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" = 3 ] || fail "$(cat "$work/out")"

rm "$work/long.cpp"
function_of Sixty 60 >"$work/short.cpp"
"$check" "$work" | grep -q "1 functions, none over 60 lines" || fail "a function of 60 lines"
echo "ok"
