// The request log: one line per request, gathered in memory and written about once a second
// (and when the server stops), so that a request costs no write of its own.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace voxserver {

// text with every control byte (CR, LF, ...) and backslash written as an escape: \x0d, \\.
void AppendEscaped(std::string& out, std::string_view text);

class RequestLog {
  public:
    explicit RequestLog(FILE* out) : out_(out) {}
    ~RequestLog() { Flush(); }
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Adds a line, prefixed with the UTC time, its text escaped (AppendEscaped).
    void Line(std::string_view text);
    void Flush();
    // Writes what is gathered to the old file, then writes to out from the next line on; the
    // old file is returned for the caller to close (logrotate's postrotate: the old name now
    // belongs to the rotated file, a new one was opened under the log's name).
    FILE* Replace(FILE* out);

  private:
    void WriteGathered();                          // with mutex_ held
    static constexpr size_t BufferMax = 64 * 1024; // written at once beyond this
    FILE* out_;
    std::mutex mutex_;
    std::string buffer_;
};

} // namespace voxserver
