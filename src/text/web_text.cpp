#include "text/web_text.h"
