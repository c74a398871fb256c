#include "web/request_log.h"

#include "votes/installations.h"

namespace voxserver {

void RequestLog::Line(std::string_view text) {
    if (!out_) {
        return;
    }
    const char* stamp = UtcNowText();
    std::lock_guard<std::mutex> lock(mutex_);
    if (buffer_.capacity() < BufferMax) {
        buffer_.reserve(BufferMax + 512);
    }
    buffer_ += stamp;
    buffer_ += ' ';
    buffer_ += text;
    buffer_ += '\n';
    if (buffer_.size() >= BufferMax) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        std::fflush(out_);
        buffer_.clear();
    }
}

void RequestLog::Flush() {
    if (!out_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!buffer_.empty()) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }
    std::fflush(out_);
}

} // namespace voxserver
