#include "mail/retry_schedule.h"

#include <ctime>
#include <iterator>

namespace voxserver {

std::optional<MailClock::time_point> NextAttempt(int refusals, MailClock::time_point now) {
    if (refusals < 1 || refusals > static_cast<int>(std::size(RetryDelays))) {
        return std::nullopt;
    }
    return now + RetryDelays[refusals - 1];
}

std::string UtcText(MailClock::time_point moment) {
    std::time_t seconds = MailClock::to_time_t(moment);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace voxserver
