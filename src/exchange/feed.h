// The action feed: the request, and the reading of the reply into the six slots.
#pragma once
#include <cstddef>

// Takes the system time, which each feed request carries: TimeStampLow and the 16 hexadecimal
// digits of TimeStampText.
void MakeTimeStamp();
void CmdRefreshMenu(int command);
// body points into the response buffer; length bytes were received after it.
void ApplyFeed(const char* body, size_t length);
