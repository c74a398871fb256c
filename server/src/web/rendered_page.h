// A page kept as rendered bytes for a short while, so that clients polling it cost about what a
// static page does: rendered again once it is older than its age limit, or when the campaign it
// shows has another revision. Between renders every request gets the same bytes.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace voxserver {

class RenderedPage {
  public:
    using Clock = std::chrono::steady_clock;
    // maxAge 0: rendered for every request.
    explicit RenderedPage(std::chrono::milliseconds maxAge) : maxAge_(maxAge) {}
    RenderedPage(const RenderedPage&) = delete;
    RenderedPage& operator=(const RenderedPage&) = delete;

    // The page for this campaign revision at now. While one request renders it again, the
    // others are answered the bytes they replace (of the same revision), not held up.
    std::shared_ptr<const std::string> Get(int64_t revision, Clock::time_point now,
                                           const std::function<std::string()>& render);
    // How many times the page was rendered.
    uint64_t Renders() const;

  private:
    const std::chrono::milliseconds maxAge_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> bytes_;
    int64_t revision_ = 0;
    Clock::time_point renderedAt_;
    bool rendering_ = false;
    uint64_t renders_ = 0;
};

} // namespace voxserver
