// A buffer of exactly the room a routine is promised, followed by poison bytes, so that a write
// past the room shows in the Windows build too (where there is no AddressSanitizer).
#pragma once
#include <cstring>
#include <string>
#include <vector>

class GuardedBuffer {
  public:
    static constexpr size_t GuardSize = 16;
    static constexpr char Poison = static_cast<char>(0xEE);

    // room bytes (terminator included) holding text, the rest of the room poisoned as well.
    GuardedBuffer(const std::string& text, size_t room) : bytes_(room + GuardSize, Poison) {
        memcpy(bytes_.data(), text.c_str(), text.size() + 1 <= room ? text.size() + 1 : room);
        room_ = room;
    }
    explicit GuardedBuffer(size_t room) : bytes_(room + GuardSize, Poison), room_(room) {}

    char* data() { return bytes_.data(); }
    std::string Text() const { return std::string(bytes_.data(), strnlen(bytes_.data(), room_)); }
    bool Terminated() const { return memchr(bytes_.data(), '\0', room_) != nullptr; }
    bool GuardIntact() const {
        for (size_t i = room_; i < bytes_.size(); ++i) {
            if (bytes_[i] != Poison) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<char> bytes_;
    size_t room_;
};
