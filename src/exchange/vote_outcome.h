// The server's answer to a vote: the thank-you page, the vote recorded, the item grayed.
#pragma once
#include <cstddef>

void ApplySubmissionOutcome(char* body, size_t length);
