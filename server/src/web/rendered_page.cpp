#include "web/rendered_page.h"

namespace voxserver {

std::shared_ptr<const std::string> RenderedPage::Get(int64_t revision, Clock::time_point now,
                                                     const std::function<std::string()>& render) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool sameRevision = bytes_ && revision_ == revision;
        if (sameRevision && (now - renderedAt_ < maxAge_ || rendering_)) {
            return bytes_;
        }
        rendering_ = true;
    }
    // Rendered outside the lock: the tallies are read from the database.
    std::shared_ptr<const std::string> fresh;
    try {
        fresh = std::make_shared<const std::string>(render());
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        rendering_ = false;
        throw;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    rendering_ = false;
    ++renders_;
    // The age counts from when the render began: the tallies it read are at least that old.
    if (!bytes_ || now >= renderedAt_ || revision != revision_) {
        bytes_ = fresh;
        revision_ = revision;
        renderedAt_ = now;
    }
    return fresh;
}

uint64_t RenderedPage::Renders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return renders_;
}

} // namespace voxserver
