// The action feed: the request, and the reading of the reply into the six slots.
#pragma once
#include <cstddef>
#include <cstdint>

struct FeedState {
    uint32_t ActionCount;
    uint32_t AlertFlag;
    uint32_t UpdateSize;
};
extern FeedState feed;

void CmdRefreshMenu(int command);
// body points into the response buffer; length bytes were received after it.
void ApplyFeed(const char* body, size_t length);
