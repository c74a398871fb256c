// How delivery went, per office: for `outbox report`, the status page and `recipients list`.
#pragma once
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace voxserver {

class Database;

struct OfficeDelivery {
    std::string code;
    std::string name;
    std::string address;
    int64_t sent = 0;       // accepted by the relay, and no bounce came back
    int64_t waiting = 0;    // not yet accepted; tried again on the retry schedule
    int64_t failed = 0;     // refused for good, given up, or bounced
    std::string lastReason; // the most recent reason a message to it was not delivered
};

// Every office the outbox has held messages for, by code and address.
std::vector<OfficeDelivery> LoadDeliveryReport(Database& db);
void PrintDeliveryReport(const std::vector<OfficeDelivery>& offices, std::ostream& out);

// An address whose messages failed for good this many times (refused with 5xx, or bounced) is
// flagged: it is probably wrong in the directory.
constexpr int64_t PermanentFailuresFlagged = 3;
std::set<std::string> BouncingAddresses(Database& db);

} // namespace voxserver
