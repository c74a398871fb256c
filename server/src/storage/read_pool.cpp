#include "storage/read_pool.h"

namespace voxserver {

ReadPool::Lease::~Lease() {
    if (pool_ && db_) {
        std::lock_guard<std::mutex> lock(pool_->mutex_);
        pool_->idle_.push_back(std::move(db_));
    }
}

ReadPool::Lease ReadPool::Take(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Database> db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(db));
        }
    }
    // As many connections as readers at once: the front end's threads and the housekeeper.
    return Lease(this, Database::OpenForReading(path_, error));
}

} // namespace voxserver
