#!/usr/bin/env bash
# The Debian package as an operator meets it: built with dpkg-buildpackage and checked by
# lintian (scripts/build-package), installed with apt into a fresh Debian 12 tree (debootstrap
# from Debian's archive, kept in DIR so that later runs copy it), then checked inside that tree
# (package_in_tree.sh): the user, the folders, the conffiles, `systemd-analyze verify` and
# `security` on the unit, `man voxserver`, and the server started as the unit starts it, serving
# the demo campaign, its log rotated and reopened, a backup taken, a clean stop.
#
# systemd is not PID 1 in the tree: the unit's ExecStart runs as the unit would run it (its User
# and Group, UMask, LimitNOFILE, no new privileges, no capabilities, the folders the package
# made), in a network namespace of its own so that its fixed ports meet no other server.
# Needs root (chroot, namespaces) and, on the first run, Debian's archive (debootstrap, apt).
#   package_test.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# = 1 ] || { echo "usage: package_test.sh DIR" >&2; exit 2; }
fail() { echo "FAIL: package: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root: the package is installed into a Debian 12 tree by chroot"
mkdir -p "$1"
dir="$(cd "$1" && pwd)"

"$root/scripts/build-package" "$dir" >"$dir/build-package.log" 2>&1 ||
    { cat "$dir/build-package.log" >&2; fail "the package did not build clean"; }
deb="$(ls "$dir"/voxserver_*_amd64.deb)"
echo "package: built $(basename "$deb"); lintian: $(grep -c '^[EWIP]: ' "$dir/lintian.txt" || true) tags, none an error or a warning"

# The fresh tree: a minimal Debian 12 with what a server installation has (systemd, man-db,
# logrotate), made once.
base="$dir/debian12"
if [ ! -f "$base/.complete" ]; then
    command -v debootstrap >/dev/null || fail "needs debootstrap (scripts/bootstrap)"
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^deb |^URIs:/{for(i=2;i<=NF;i++) if($i ~ /^[a-z]+:\/\/.*\/debian\/?$/){print $i; exit}}' || true)
    [ -n "$mirror" ] || fail "no Debian archive among the apt sources, for debootstrap"
    rm -rf "$base"
    debootstrap --variant=minbase --include=systemd,man-db,logrotate bookworm "$base" "$mirror" \
        >"$dir/debootstrap.log" 2>&1 ||
        fail "debootstrap from $mirror failed (the network?): $(tail -3 "$dir/debootstrap.log")"
    touch "$base/.complete"
fi
run="$dir/run"
rm -rf "$run"
cp -a "$base" "$run"
trap 'rm -rf "$run"' EXIT
# The packages apt fetched on an earlier run, so that it need not fetch them again.
mkdir -p "$dir/apt-archives"
cp "$dir"/apt-archives/*.deb "$run/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$run/tmp/"
cp "$here/package_in_tree.sh" "$run/tmp/"
cp /etc/resolv.conf "$run/etc/resolv.conf" 2>/dev/null || true

# A mount namespace of its own: the tree's /proc and /dev go with it. The server's part also
# has a network namespace of its own, with loopback alone.
unshare -m --propagation private --fork bash -euc '
    run="$1"
    mount -t proc proc "$run/proc"
    mount --rbind /dev "$run/dev"
    chroot "$run" /bin/bash /tmp/package_in_tree.sh install "/tmp/$(basename "$2")"
    unshare -n bash -euc "ip link set lo up && chroot \"\$1\" /bin/bash /tmp/package_in_tree.sh serve" _ "$run"
' _ "$run" "$deb"
cp "$run"/var/cache/apt/archives/*.deb "$dir/apt-archives/" 2>/dev/null || true
echo "package: installed into a fresh Debian 12 tree and served there as the unit would"
