#include "shell/pages.h"
