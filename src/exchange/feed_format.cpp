#include "exchange/feed_format.h"
