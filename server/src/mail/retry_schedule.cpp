/*
 * Looks up the wait by the number of refusals: 3 gives 30 minutes, 6 gives none.
 */
#include "mail/retry_schedule.h"

#include <iterator>

namespace voxserver {

std::optional<MailClock::time_point> NextAttempt(int refusals, MailClock::time_point now) {
    if (refusals < 1 || refusals > static_cast<int>(std::size(RetryDelays))) {
        return std::nullopt;
    }
    return now + RetryDelays[refusals - 1];
}

} // namespace voxserver
