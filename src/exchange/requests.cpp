#include "exchange/requests.h"
