// When the outbox tries a message again after a temporary refusal.
#pragma once
#include <chrono>
#include <optional>

#include "mail/mail_time.h"

namespace voxserver {

// After the first temporary refusal a message waits 1 minute, after the second 5, and so on;
// a refusal after the last wait fails it for good.
constexpr std::chrono::minutes RetryDelays[] = {
    std::chrono::minutes(1),      std::chrono::minutes(5),       std::chrono::minutes(30),
    std::chrono::minutes(2 * 60), std::chrono::minutes(12 * 60),
};

// When to try again after the refusal number refusals (1 for the first); none: give up.
std::optional<MailClock::time_point> NextAttempt(int refusals, MailClock::time_point now);

} // namespace voxserver
