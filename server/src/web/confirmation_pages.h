// The pages of the confirmation link: the waiting votes with the button that confirms them, and
// the answers to a link that is used, expired or unknown.
#pragma once
#include <cstdint>
#include <string>

#include "votes/confirmations.h"

namespace voxserver {

struct ConfirmationAnswer {
    int status = 200;
    std::string page;
};

// The answer to opening the link (GET): it shows, it never confirms.
ConfirmationAnswer ConfirmationPage(const ConfirmationView& view, const std::string& token);
// The answer to the button (POST); trustPeriod (seconds, 0: none) says whether the next votes
// are asked about again.
ConfirmationAnswer ConfirmedPage(const ConfirmationView& view, int64_t trustPeriod);

} // namespace voxserver
