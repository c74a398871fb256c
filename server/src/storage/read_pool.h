// Connections that only read, for the request path: a feed, a page or a check reads through one
// of these and never waits for the connection that commits.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/database.h"

namespace voxserver {

class ReadPool {
  public:
    explicit ReadPool(std::string path) : path_(std::move(path)) {}

    // A connection for the caller alone until the lease ends; an empty lease when the database
    // cannot be opened (error says why).
    class Lease {
      public:
        Lease(ReadPool* pool, std::unique_ptr<Database> db) : pool_(pool), db_(std::move(db)) {}
        Lease(Lease&&) = default;
        ~Lease();
        explicit operator bool() const { return db_ != nullptr; }
        Database& operator*() const { return *db_; }
        Database* operator->() const { return db_.get(); }

      private:
        ReadPool* pool_;
        std::unique_ptr<Database> db_;
    };
    Lease Take(std::string& error);

  private:
    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> idle_;
};

} // namespace voxserver
