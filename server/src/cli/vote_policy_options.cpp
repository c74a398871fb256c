/*
 * Fills the vote policy of the server's options from serve's command line: first the address and
 * times of confirmation, then the bounds on votes. A refused public address returns early, before
 * the times and bounds are set, so options must not be used after false.
 */
#include "cli/vote_policy_options.h"

#include "text/web_address.h"

namespace voxserver {

bool ReadVotePolicyOptions(const CommandLine& line, ServerOptions& options, std::string& error) {
    VotePolicy& policy = options.votePolicy;
    if (line.Has("public-url")) {
        std::string base = line.Text("public-url");
        // Any number of trailing slashes goes, so the stored address ends without one and the same
        // server is written in one way.
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        // A query, a fragment, a space, quotes or angle brackets are refused, because the address
        // becomes the beginning of the confirmation links.
        if (!IsWebAddress(base.c_str()) || base.find_first_of(" ?#\"<>") != std::string::npos) {
            error = "--public-url is the server's http:// or https:// address";
            return false;
        }
        policy.confirmation.publicUrl = base;
    }
    // Hours and days become seconds: the default 48 hours give 172800 and 180 days give 15552000.
    // The largest trust-days, 36500, gives 3153600000, which does not fit a signed 32-bit integer.
    policy.confirmation.tokenLifetime = line.Number("confirm-hours") * 3600;
    policy.confirmation.trustPeriod = line.Number("trust-days") * 86400;
    policy.limits = DefaultVoteLimits();
    const std::pair<const char*, int64_t*> bounds[] = {
        {"votes-per-address-minute", &policy.limits.perAddressMinute},
        {"votes-per-address-day", &policy.limits.perAddressDay},
        {"votes-per-email-day", &policy.limits.perEmailDay},
        {"emails-per-address-day", &policy.limits.emailsPerAddressDay},
    };
    // Only bounds named on the command line replace the defaults set above; a given 0 is copied as
    // it is, since it means no bound. A new bound needs its row here as well as its option in
    // ServeOptions.
    for (const auto& [name, bound] : bounds) {
        if (line.Has(name)) {
            *bound = line.Number(name);
        }
    }
    return true;
}

} // namespace voxserver
