/*
 * Keeps a list of addresses as keyed hashes and answers whether a given address is on it.
 * LoadFriendKey comes first: its key goes into each later ListFriend and FriendListed call. Both
 * hash through FriendHash, which normalizes the address with StoredAddress, so spellings differing
 * only in case or outer blanks match. Entries made with one key cannot be found with another, so
 * replacing the stored key would orphan the whole list.
 */
#include "votes/friend_hashes.h"

#include <sodium.h>

#include "base/text_checks.h"
#include "storage/database.h"

namespace voxserver {
namespace {

constexpr char KeyName[] = "friend_hash";

bool ReadKey(Database& db, std::string& key) {
    Statement read(db, "SELECT secret FROM server_keys WHERE name = ?");
    read.Bind(1, KeyName);
    if (!read.Step()) {
        return false;
    }
    key = read.Text(0);
    // A stored key of the wrong length counts as unreadable, so FriendHash gets a key of the
    // length it expects.
    return key.size() == crypto_generichash_KEYBYTES;
}

} // namespace

bool LoadFriendKey(Database& db, std::string& key, std::string& error) {
    if (ReadKey(db, key)) {
        return true;
    }
    // Must precede the random bytes below. A repeated call returns 1, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return false;
    }
    std::string fresh(crypto_generichash_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    // Two servers starting at once: the first key stored is the one both read back.
    Statement store(db, "INSERT INTO server_keys (name, secret) VALUES (?, ?) "
                        "ON CONFLICT (name) DO NOTHING");
    store.Bind(1, KeyName).BindBlob(2, fresh);
    sodium_memzero(fresh.data(), fresh.size());
    if (!store.Run() || !ReadKey(db, key)) {
        error = "cannot keep the key of the friends' list: " + db.LastError();
        return false;
    }
    return true;
}

std::string StoredAddress(std::string_view address) {
    size_t first = address.find_first_not_of(" \t");
    size_t last = address.find_last_not_of(" \t");
    // Blanks alone give an empty string. For two blanks, "Ab" and one blank, first is 2 and last
    // is 3, so two characters remain and become "ab".
    return first == std::string_view::npos ? ""
                                           : LowerCase(address.substr(first, last - first + 1));
}

std::string FriendHash(const std::string& key, std::string_view address) {
    std::string lower = StoredAddress(address);
    // The hash is raw bytes, not hex, which is why it is bound as a blob.
    std::string hash(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(lower.data()), lower.size(),
                       reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return hash;
}

bool ListFriend(Database& db, const std::string& key, std::string_view address,
                FriendListing reason, std::string& error) {
    // On a repeated address the first reason stays, even when the new one differs.
    Statement list(db, "INSERT INTO friend_hashes (hash, reason) VALUES (?, ?) "
                       "ON CONFLICT (hash) DO NOTHING");
    list.BindBlob(1, FriendHash(key, address));
    list.Bind(2, reason == FriendListing::Forgotten ? "forgotten" : "invited");
    if (!list.Run()) {
        error = "cannot list the friend's address: " + db.LastError();
        return false;
    }
    return true;
}

bool FriendListed(Database& db, const std::string& key, std::string_view address) {
    Statement listed(db, "SELECT 1 FROM friend_hashes WHERE hash = ?");
    listed.BindBlob(1, FriendHash(key, address));
    return listed.Step();
}

} // namespace voxserver
