#include "shell/long_texts.h"

const char TermsText[] = "TERMS AND CONDITIONS\r\n";
const char RightsLine[] = "Copyright (c) Narvel. All rights reserved.";
