#!/bin/sh
# Puts into a stamped file the time-stamp of another signature: signs DONOR (a program file)
# with the command given, stamped, and moves its stamp into STAMPED, written as OUT. A stamp's
# length varies with its random nonce, and only stamps of equal length are exchanged: the
# donor is signed again until its stamp fits.
#   borrow_stamp.sh MAKE_VARIANT DONOR STAMPED OUT SIGN_COMMAND...
set -eu
variant="$1" donor="$2" stamped="$3" out="$4"
shift 4
signed="$out.donor.exe"
for try in 1 2 3 4 5 6 7 8 9 10 11 12; do
    rm -f "$signed"
    "$@" -in "$donor" -out "$signed" >/dev/null
    if perl "$variant" stamp "$signed" "$stamped" "$out" 2>/dev/null; then
        rm -f "$signed"
        exit 0
    fi
done
echo "borrow_stamp.sh: no stamp of the length of $stamped's in 12 signatures" >&2
exit 1
