// The clock of the outbox and the forms its times are written in.
#pragma once
#include <chrono>
#include <string>

namespace voxserver {

using MailClock = std::chrono::system_clock;

// moment in UTC through strftime's format.
std::string FormatUtc(MailClock::time_point moment, const char* format);

// "2027-01-03T11:04:05Z", as the database keeps times.
std::string UtcText(MailClock::time_point moment);

} // namespace voxserver
