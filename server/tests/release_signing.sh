# The test signing setup of program releases, sourced by the release tests: a test authority,
# the organisation's publisher and another publisher of it, small programs with their own
# version information, and their signing. Run in the folder that is to hold them all.
#   . release_signing.sh; test_authority; program NAME PRODUCT VERSION; sign IN OUT WHO

# ca.crt and ca.key, then WHO.crt and WHO.key for publisher and foreign, and publisher.der.
test_authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -days 30 \
        -subj "/O=Test/CN=Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign" -out ca.crt 2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext
    local who
    for who in publisher foreign; do
        openssl req -new -newkey rsa:2048 -nodes -keyout $who.key -subj "/O=Test/CN=Test $who" \
            -out $who.csr 2>/dev/null
        openssl x509 -req -in $who.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -sha256 \
            -extfile ext -out $who.crt 2>/dev/null
    done
    openssl x509 -in publisher.crt -outform DER -out publisher.der
}

# program NAME PRODUCT VERSION: NAME-unsigned.exe with that version information (PRODUCT "-":
# none).
program() {
    local name="$1" product="$2" version="$3"
    local resources=()
    if [ "$product" != - ]; then
        cat >"$name.rc" <<RC
1 VERSIONINFO
FILEVERSION 1,0,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "CompanyName", "Narvel"
      VALUE "FileVersion", "$version"
      VALUE "ProductName", "$product"
      VALUE "ProductVersion", "$version"
    END
  END
END
RC
        i686-w64-mingw32-windres "$name.rc" -O coff -o "$name.res.o"
        resources=("$name.res.o")
    fi
    echo 'int main(void) { return 0; }' >"$name.c"
    i686-w64-mingw32-gcc -s -o "$name-unsigned.exe" "$name.c" "${resources[@]}"
}

# sign IN OUT WHO: OUT is IN signed by WHO (publisher or foreign), its chain to the authority.
sign() {
    osslsigncode sign -h sha256 -certs "$3.crt" -key "$3.key" -ac ca.crt -in "$1" -out "$2" >/dev/null
}
