/*
 * Turns clock values into UTC text, the same whatever the server's time zone.
 */
#include "mail/mail_time.h"

#include <ctime>

namespace voxserver {

std::string FormatUtc(MailClock::time_point moment, const char* format) {
    std::time_t seconds = MailClock::to_time_t(moment);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // strftime returns 0 when the result does not fit the 64 bytes.
    return std::strftime(text, sizeof text, format, &utc) ? text : "";
}

std::string UtcText(MailClock::time_point moment) {
    return FormatUtc(moment, "%Y-%m-%dT%H:%M:%SZ");
}

} // namespace voxserver
