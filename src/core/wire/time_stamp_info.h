// The signed content of an RFC 3161 time-stamp token (TSTInfo, DER): which digest of which data
// the authority vouches for, and when it saw it. Only what the update check needs is read; the
// token's signature is the system's to check.
#pragma once
#include <cstddef>
#include <cstdint>

struct TimeStampInfo {
    const uint8_t* HashAlgorithm = nullptr; // the content octets of the digest's object identifier
    size_t HashAlgorithmSize = 0;
    const uint8_t* Hash = nullptr; // the digest the authority stamped
    size_t HashSize = 0;
    // genTime, in UTC; fractions of a second are dropped.
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Reads a TSTInfo of size bytes. False when it is not one (malformed DER, a length past its
// end, a time that is not YYYYMMDDHHMMSS[.f...]Z); the pointers then mean nothing.
bool ReadTimeStampInfo(const uint8_t* der, size_t size, TimeStampInfo& info);

// Where the bytes of a signed message's content begin when it is handed over still wrapped in
// its DER OCTET STRING (as Wine does for a content type other than data): the offset of the
// string's content when the bytes are exactly one such string, 0 otherwise.
size_t UnwrappedContentOffset(const uint8_t* content, size_t size);

// The object identifiers of the digests a stamp may use, as content octets.
inline constexpr uint8_t Sha256Oid[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
inline constexpr uint8_t Sha1Oid[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
