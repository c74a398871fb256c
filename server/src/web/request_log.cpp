/*
 * Escapes log lines, gathers them in one buffer and writes them to a stdio file in blocks. Line
 * appends under the mutex and writes once the buffer is full; Flush and Replace write the rest
 * through WriteGathered, which takes no lock itself because a std::mutex can't be locked twice by
 * one thread. While the file is null, new lines are dropped.
 */
#include "web/request_log.h"

#include <utility>

#include "votes/installations.h"

namespace voxserver {

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // CR (0x0d) comes out as \x0d: the high half is 0, the low half 13, the digit d. Bytes
        // from 0x80 up pass unchanged, so UTF-8 text stays readable.
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            // No line of the log can be forged or cut, and an escape reads back unambiguously.
            out += '\\';
            if (byte == '\\') {
                out += '\\';
            } else {
                out += 'x';
                out += Hex[byte >> 4];
                out += Hex[byte & 15];
            }
        } else {
            out += c;
        }
    }
}

void RequestLog::Line(std::string_view text) {
    const char* stamp = UtcNowText();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!out_) {
        return;
    }
    // The 512 bytes beyond the limit let a line that crosses it usually fit without another
    // allocation.
    if (buffer_.capacity() < BufferMax) {
        buffer_.reserve(BufferMax + 512);
    }
    buffer_ += stamp;
    buffer_ += ' ';
    AppendEscaped(buffer_, text);
    buffer_ += '\n';
    if (buffer_.size() >= BufferMax) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        std::fflush(out_);
        buffer_.clear();
    }
}

void RequestLog::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteGathered();
}

FILE* RequestLog::Replace(FILE* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteGathered();
    return std::exchange(out_, out);
}

void RequestLog::WriteGathered() {
    if (!out_) {
        return;
    }
    if (!buffer_.empty()) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }
    std::fflush(out_);
}

} // namespace voxserver
