// The program's long texts: the terms, the welcome and first-run messages, the page
// explanations, the donation appeal and the rights line.
#pragma once

extern const char TermsText[];
extern const char RightsLine[];
