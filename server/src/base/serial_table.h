// Entries by installation serial in one open-addressed array: a lookup walks neighbouring slots
// of one block of memory, and adding an entry allocates nothing until the table doubles. The
// server keeps a million installations or more here, and looks one up on every feed request.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace voxserver {

// A serial held in place, zero-padded: serials have 1 to 16 letters or digits, so a key of all
// zero bytes is no serial and marks an empty slot. A longer text keeps its first 16 characters.
struct Serial16 {
    std::array<char, 16> bytes{};

    Serial16() = default;
    explicit Serial16(std::string_view serial) { serial.copy(bytes.data(), bytes.size()); }
    std::string_view View() const {
        return std::string_view(bytes.data(), ::strnlen(bytes.data(), bytes.size()));
    }
    bool Empty() const { return bytes[0] == '\0'; }
    bool operator==(const Serial16&) const = default;
    // All 64 bits mixed: the table takes the low ones, the tracker's shards the high ones.
    uint64_t Hash() const {
        uint64_t low;
        uint64_t high;
        std::memcpy(&low, bytes.data(), sizeof low);
        std::memcpy(&high, bytes.data() + sizeof low, sizeof high);
        return Mix(low ^ Mix(high));
    }

  private:
    static uint64_t Mix(uint64_t x) { // splitmix64's finaliser
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
};

template <typename Value> class SerialTable {
  public:
    // The entry of key, or null. The pointer holds until the next entry is added.
    Value* Find(const Serial16& key) {
        if (size_ == 0) {
            return nullptr;
        }
        for (size_t i = key.Hash() & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.key == key) {
                return &slot.value;
            }
            if (slot.key.Empty()) {
                return nullptr;
            }
        }
    }
    // The entry of key, added value-initialised when it was not there (then true). An empty key
    // is no serial and is never added: null. The pointer holds until the next entry is added.
    std::pair<Value*, bool> FindOrAdd(const Serial16& key) {
        if (key.Empty()) {
            return {nullptr, false};
        }
        if ((size_ + 1) * 2 > capacity_) { // at most half full: short runs of full slots
            Grow();
        }
        for (size_t i = key.Hash() & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.key == key) {
                return {&slot.value, false};
            }
            if (slot.key.Empty()) {
                slot.key = key;
                slot.value = Value{};
                ++size_;
                return {&slot.value, true};
            }
        }
    }
    // Takes key's entry out; false when it had none. The entries after it in its run move back
    // into the gap, so that every lookup still ends at the first empty slot.
    bool Erase(const Serial16& key) {
        if (size_ == 0 || key.Empty()) {
            return false;
        }
        size_t hole = key.Hash() & mask_;
        while (!(slots_[hole].key == key)) {
            if (slots_[hole].key.Empty()) {
                return false;
            }
            hole = (hole + 1) & mask_;
        }
        for (size_t next = (hole + 1) & mask_; !slots_[next].key.Empty();
             next = (next + 1) & mask_) {
            // An entry whose home lies after the hole, up to itself, is found without the move.
            size_t home = slots_[next].key.Hash() & mask_;
            bool reachable =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!reachable) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        return true;
    }
    size_t Size() const { return size_; }
    // Empties the table and gives its memory back.
    void Clear() {
        slots_.reset();
        capacity_ = 0;
        mask_ = 0;
        size_ = 0;
    }

  private:
    struct Slot {
        Serial16 key;
        Value value;
    };
    void Grow() {
        size_t capacity = capacity_ ? capacity_ * 2 : 64;
        std::unique_ptr<Slot[]> slots(new Slot[capacity]());
        size_t mask = capacity - 1;
        for (size_t from = 0; from < capacity_; ++from) {
            Slot& moving = slots_[from];
            if (moving.key.Empty()) {
                continue;
            }
            size_t to = moving.key.Hash() & mask;
            while (!slots[to].key.Empty()) {
                to = (to + 1) & mask;
            }
            slots[to] = moving;
        }
        slots_ = std::move(slots);
        capacity_ = capacity;
        mask_ = mask;
    }

    std::unique_ptr<Slot[]> slots_;
    size_t capacity_ = 0; // a power of two, or 0
    size_t mask_ = 0;
    size_t size_ = 0;
};

} // namespace voxserver
