#include "exchange/base64.h"
