// The request texts of the feed and the update exchanges.
#pragma once
#include <cstddef>

// What the feed request reports. nullptr counts as an empty text.
struct FeedRequestFields {
    const char* Email;
    const char* Version;
    const char* Time;
    const char* State;
    const char* Zip5;
    int Auto;
    const char* Serial;
};

// The engine's request buffer for the feed and update requests. Every realistic feed request
// fits; one whose fields are long runs of bytes that encode to three fits FeedRequestCapacity.
inline constexpr size_t RequestBufferSize = 1000;

// Bytes the feed request may need for these fields, terminator included.
size_t FeedRequestCapacity(const FeedRequestFields& fields, const char* hostPort);
// Formats the feed request into destination (capacity bytes). The query values keep letters,
// digits and '@', '.', '-', '_' and have every other byte percent-encoded: a valid address,
// state, ZIP code and serial go as they stand, and what the user typed (or the registry holds)
// cannot change the request line, the query or the header lines. hostPort ("host:port") is the
// Host line.
// Returns the request's length, or 0 when it does not fit (nothing is written past capacity).
size_t FormatFeedRequest(char* destination, size_t capacity, const FeedRequestFields& fields,
                         const char* hostPort);
// Formats the update request; same contract.
size_t FormatUpdateRequest(char* destination, size_t capacity, const char* hostPort);
