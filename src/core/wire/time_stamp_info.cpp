#include "wire/time_stamp_info.h"

namespace {

constexpr uint8_t Integer = 0x02, OctetString = 0x04, Oid = 0x06, GeneralizedTime = 0x18,
                  Sequence = 0x30;

// A window of DER bytes read from the front, one element at a time.
struct DerReader {
    const uint8_t* At;
    const uint8_t* End;

    // The next element if it has this tag: its content in content; false otherwise (and on any
    // length that does not fit).
    bool Take(uint8_t tag, DerReader& content) {
        if (End - At < 2 || At[0] != tag)
            return false;
        const uint8_t* p = At + 1;
        size_t length = *p++;
        if (length & 0x80) {
            size_t count = length & 0x7F;
            if (count == 0 || count > 4 || static_cast<size_t>(End - p) < count)
                return false;
            length = 0;
            while (count--)
                length = (length << 8) | *p++;
        }
        if (static_cast<size_t>(End - p) < length)
            return false;
        content = {p, p + length};
        At = p + length;
        return true;
    }
    size_t Size() const { return static_cast<size_t>(End - At); }
};

bool Digits(const uint8_t* text, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// YYYYMMDDHHMMSS, optional fraction, Z.
bool ReadTime(const DerReader& time, TimeStampInfo& info) {
    const uint8_t* t = time.At;
    size_t size = time.Size();
    if (size < 15 || t[size - 1] != 'Z')
        return false;
    if (size > 15 && (t[14] != '.' || size < 17))
        return false;
    for (size_t i = 15; i + 1 < size; ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return Digits(t, 4, info.Year) && Digits(t + 4, 2, info.Month) && Digits(t + 6, 2, info.Day) &&
           Digits(t + 8, 2, info.Hour) && Digits(t + 10, 2, info.Minute) &&
           Digits(t + 12, 2, info.Second) && info.Month >= 1 && info.Month <= 12 && info.Day >= 1 &&
           info.Day <= 31 && info.Hour <= 23 && info.Minute <= 59 && info.Second <= 60;
}

} // namespace

size_t UnwrappedContentOffset(const uint8_t* content, size_t size) {
    DerReader whole{content, content + size}, inner{};
    return whole.Take(OctetString, inner) && whole.Size() == 0
               ? static_cast<size_t>(inner.At - content)
               : 0;
}

bool ReadTimeStampInfo(const uint8_t* der, size_t size, TimeStampInfo& info) {
    info = TimeStampInfo{};
    DerReader whole{der, der + size}, tst{}, skipped{}, imprint{}, algorithm{}, oid{}, hash{},
        time{};
    // version, policy, messageImprint { hashAlgorithm { algorithm, parameters }, hashedMessage },
    // serialNumber, genTime; what follows (accuracy, nonce, ...) is not needed.
    if (!whole.Take(Sequence, tst) || whole.Size() != 0 || !tst.Take(Integer, skipped) ||
        !tst.Take(Oid, skipped) || !tst.Take(Sequence, imprint) ||
        !imprint.Take(Sequence, algorithm) || !algorithm.Take(Oid, oid) ||
        !imprint.Take(OctetString, hash) || !tst.Take(Integer, skipped) ||
        !tst.Take(GeneralizedTime, time) || !ReadTime(time, info))
        return false;
    info.HashAlgorithm = oid.At;
    info.HashAlgorithmSize = oid.Size();
    info.Hash = hash.At;
    info.HashSize = hash.Size();
    return true;
}
