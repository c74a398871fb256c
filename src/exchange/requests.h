// The request texts of the feed and the update exchanges.
#pragma once
#include <cstddef>

// What the feed request reports. Every value is percent-encoded with UrlEncode before it goes
// into the request line, so that typed text cannot change the request.
struct FeedRequestFields {
    const char* Email;
    const char* Version;
    const char* Time;
    const char* State;
    const char* Zip5;
    int Auto;
    const char* Serial;
};

// Room the feed or update request needs at most (the engine's request buffer).
inline constexpr size_t RequestBufferSize = 1000;

// Formats the feed request into destination (capacity bytes, at least RequestBufferSize).
// Returns the request's length, or 0 when it does not fit (never writes past capacity).
size_t FormatFeedRequest(char* destination, size_t capacity, const FeedRequestFields& fields,
                         const char* hostPort);
// Formats the update request; same contract.
size_t FormatUpdateRequest(char* destination, size_t capacity, const char* hostPort);
