#!/bin/bash
# Run by package_test.sh inside the fresh Debian 12 tree (chroot), as root.
#   package_in_tree.sh install DEB   apt installs the package; the user, folders, files, unit, man
#   package_in_tree.sh serve         the unit's ExecStart run as the unit runs it, then checked
#   package_in_tree.sh get PORT PATH  one HTTP/1.0 GET on loopback (bash's /dev/tcp), the answer
set -euo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C
fail() { echo "FAIL: package: $*" >&2; exit 1; }
unit=/lib/systemd/system/voxserver.service
conf=/etc/voxserver/voxserver.conf

install_package() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$1" >/tmp/apt.log 2>&1 ||
        fail "apt-get install $1: $(tail -5 /tmp/apt.log)"
    getent passwd voxserver >/dev/null || fail "no voxserver user"
    local uid shell home
    IFS=: read -r _ _ uid _ _ home shell < <(getent passwd voxserver)
    [ "$uid" -lt 1000 ] || fail "voxserver is no system user (uid $uid)"
    [ "$home:$shell" = /var/lib/voxserver:/usr/sbin/nologin ] || fail "voxserver's home and shell: $home $shell"
    for folder in /var/lib/voxserver /var/log/voxserver; do
        [ "$(stat -c '%a %U %G' "$folder")" = "700 voxserver voxserver" ] ||
            fail "$folder is $(stat -c '%a %U %G' "$folder"), not 700 voxserver voxserver"
    done
    local conffiles
    conffiles="$(dpkg-query -W -f='${Conffiles}' voxserver)"
    for file in "$conf" /etc/logrotate.d/voxserver; do
        grep -q " $file " <<<"$conffiles" || fail "$file is no conffile: $conffiles"
    done
    [ -L /etc/systemd/system/multi-user.target.wants/voxserver.service ] ||
        fail "the package did not enable the unit"
    # The README's `systemctl enable --now voxserver` as far as systemd goes without running as
    # PID 1: the enabling (the start, --now, needs the running systemd; serve() stands in for it).
    systemctl disable voxserver.service >/dev/null 2>&1
    systemctl enable voxserver >/tmp/enable.log 2>&1 || fail "systemctl enable: $(cat /tmp/enable.log)"
    [ "$(systemctl is-enabled voxserver.service)" = enabled ] || fail "systemctl enable left the unit disabled"
    # Every option of serve can be set in the file (--config itself aside).
    for option in $(voxserver serve --help | sed -n 's/^    --\([a-z0-9-]*\).*/\1/p'); do
        [ "$option" = config ] || [ "$option" = help ] || grep -Eq "^#?$option = " "$conf" ||
            fail "$conf has no line for --$option"
    done
    systemd-analyze verify "$unit" >/tmp/verify.log 2>&1 || fail "systemd-analyze verify: $(cat /tmp/verify.log)"
    ! grep -q voxserver /tmp/verify.log || fail "systemd-analyze verify: $(cat /tmp/verify.log)"
    local exposure
    exposure="$(systemd-analyze security --offline=yes "$unit" 2>&1 |
        sed -n 's/.*Overall exposure level for voxserver.service: \([0-9.]*\).*/\1/p')"
    [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure"
    awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "the unit's exposure is $exposure, over 2.0"
    echo "package: systemd-analyze security --offline=yes: exposure $exposure"
    check_manual
}

# `man voxserver` renders, and names every option of every command.
check_manual() {
    MANWIDTH=250 man voxserver >/tmp/man.txt 2>/tmp/man.err || fail "man voxserver: $(cat /tmp/man.err)"
    grep -q "voxserver - the campaign server of Voxtally" /tmp/man.txt || fail "man voxserver: no NAME"
    local command option
    for command in $(voxserver --help | awk '/^  [a-z]/ { print $1 }' | sort -u); do
        for option in $(voxserver "$command" --help | sed -n 's/^    --\([a-z0-9-]*\).*/\1/p'); do
            grep -q -- "--$option" /tmp/man.txt || fail "man voxserver does not name --$option of $command"
        done
    done
}

# The unit's value of a setting.
setting() { sed -n "s/^$1=//p" "$unit" | tail -1; }

get() { # PORT PATH
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$2" >&3
    cat <&3
}
http() { timeout 20 bash "$0" get "$@"; }

start_as_the_unit() {
    local user group
    user="$(setting User)"
    group="$(setting Group)"
    [ "$user:$group" = voxserver:voxserver ] || fail "the unit runs as $user:$group"
    # A container may hold the hard limit below the unit's (no CAP_SYS_RESOURCE to raise it).
    local files hard
    files="$(setting LimitNOFILE)"
    hard="$(ulimit -Hn)"
    if [ "$hard" != unlimited ] && [ "$hard" -lt "$files" ]; then
        echo "package: LimitNOFILE=$files is over this machine's hard limit; $hard in its place"
        files="$hard"
    fi
    # shellcheck disable=SC2046 # ExecStart's words
    (umask "$(setting UMask)" && cd / &&
        exec prlimit --nofile="$files" -- setpriv --reuid="$user" --regid="$group" \
            --init-groups --no-new-privs --inh-caps=-all --bounding-set=-all -- \
            env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin HOME=/var/lib/voxserver \
            USER="$user" LOGNAME="$user" $(setting ExecStart)) >/tmp/serve.out 2>/tmp/serve.err &
    server=$!
    for _ in $(seq 200); do
        http 8080 /status 2>/dev/null | grep -q "^HTTP/1.[01] 200" && return 0
        kill -0 "$server" 2>/dev/null || fail "the server ended: $(cat /tmp/serve.err)"
        sleep 0.1
    done
    fail "no answer on 8080 within 20 s: $(cat /tmp/serve.err)"
}

serve() {
    # The operator publishes the demo campaign into the service's database, as its user.
    runuser -u voxserver -- voxserver publish --db /var/lib/voxserver/voxserver.db \
        /usr/share/doc/voxserver/examples/campaign.vox >/dev/null
    server=""
    trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true' EXIT
    start_as_the_unit
    grep -q "^Uid:\s$(id -u voxserver)\s" "/proc/$server/status" || fail "the server is not the voxserver user"
    grep -q "^NoNewPrivs:\s1" "/proc/$server/status" || fail "the server may gain privileges"
    http 8080 "/cgi-bin/voxmain.cgi?ver=1.09&auto=0" | grep -q "Renew the Clean Water Act funding" ||
        fail "the feed carries no demo action"
    http 9464 /metrics | grep -q 'voxserver_http_requests_total{route="/status",status="200"}' ||
        fail "no metrics on 127.0.0.1:9464"
    [ "$(stat -c '%a %U' /var/lib/voxserver/voxserver.db)" = "600 voxserver" ] ||
        fail "the database is $(stat -c '%a %U' /var/lib/voxserver/voxserver.db)"
    local log=/var/log/voxserver/voxserver.log
    for _ in $(seq 100); do grep -q "GET /status 200" "$log" 2>/dev/null && break; sleep 0.1; done
    grep -q "GET /status 200" "$log" || fail "no request in $log"
    [ "$(stat -c '%a %U' "$log")" = "600 voxserver" ] || fail "the log is $(stat -c '%a %U' "$log")"
    rotate_log "$log"
    runuser -u voxserver -- voxserver backup --db /var/lib/voxserver/voxserver.db \
        --to /var/lib/voxserver/backup.db | grep -q "integrity ok" || fail "no backup"
    # systemctl stop: KillSignal, within TimeoutStopSec.
    kill -s "$(setting KillSignal | sed 's/^SIG//')" "$server"
    local status=0
    timeout "$(setting TimeoutStopSec)" tail --pid="$server" -f /dev/null || fail "no stop within TimeoutStopSec"
    wait "$server" || status=$?
    server=""
    [ "$status" = 0 ] || fail "exit status $status at the stop: $(cat /tmp/serve.err)"
    grep -q "voxserver: stopped" /tmp/serve.err || fail "no clean stop: $(cat /tmp/serve.err)"
}

# logrotate moves the log away; the unit's ExecReload (systemctl reload, which logrotate's
# postrotate asks for) makes the server go on in a new file.
rotate_log() {
    logrotate -f -s /tmp/logrotate.state /etc/logrotate.d/voxserver 2>/tmp/logrotate.err ||
        fail "logrotate: $(cat /tmp/logrotate.err)"
    [ -e "$1.1" ] || fail "logrotate did not rotate $1"
    local reload
    reload="$(setting ExecReload)"
    ${reload//\$MAINPID/$server}
    for _ in $(seq 100); do [ -e "$1" ] && break; sleep 0.1; done
    http 8080 /status?after-rotation >/dev/null
    for _ in $(seq 100); do grep -q "GET /status 200" "$1" 2>/dev/null && break; sleep 0.1; done
    grep -q "GET /status 200" "$1" || fail "after the reload no request in a new $1"
}

case "${1:-}" in
install) install_package "$2" ;;
serve) serve ;;
get) get "$2" "$3" ;;
*) fail "package_in_tree.sh install DEB | serve | get PORT PATH" ;;
esac
