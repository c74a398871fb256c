#include "exchange/feed.h"

FeedState feed;

void CmdRefreshMenu(int /*command*/) {}
void ApplyFeed(const char* body, size_t /*length*/) {}
