// Whether a request's header says unambiguously where its body ends. Two Content-Length values
// that differ, or Transfer-Encoding together with Content-Length, leave a message that one
// reader would split where another does not (request smuggling behind a proxy): refused 400.
// A transfer coding other than chunked alone is not one this server decodes: refused 501.
#pragma once
#include <string_view>

namespace voxserver {

class RequestFraming {
  public:
    // Each header field of the request, as received.
    void Add(std::string_view name, std::string_view value);
    // 0 when the body's end is clear; else the status to refuse the request with.
    int Refusal() const;

  private:
    unsigned lengths_ = 0;
    bool lengthsDiffer_ = false;
    std::string_view firstLength_;
    unsigned encodings_ = 0;
    bool chunkedAlone_ = false;
};

} // namespace voxserver
