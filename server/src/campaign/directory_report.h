// What an organisation needs to know after an import: where the directory and the crosswalk do
// not meet, and which offices the five boxes of an action leave out.
#pragma once
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace voxserver {

// A ZIP code whose voters get fewer of an action's offices than its roles match.
struct BoxCut {
    std::string action;             // the action's code
    std::string zip;                // "CA 91711"
    std::vector<std::string> codes; // the offices left out
    bool byShare = false;           // the crosswalk gives shares; otherwise the labels decide
};

struct DirectoryReport {
    size_t offices = 0;
    size_t rows = 0;
    std::vector<std::string> officesWithoutRows;     // "CA 52 (ca-52)"
    std::vector<std::string> districtsWithoutOffice; // "CA 44"
    std::vector<std::string> statesWithoutSenators;  // "MP"
    std::vector<std::string> crowdedZips;            // "CA 91711 (6 districts)"
    std::vector<BoxCut> cuts;                        // by action, then state and ZIP code
};

// Compares the campaign's offices with its crosswalk, and tailors each action with roles for
// every ZIP code of the crosswalk.
DirectoryReport CheckDirectory(const Campaign& campaign);
// The cuts of one ZIP code (every state whose crosswalk holds it, or state alone).
std::vector<BoxCut> CutsOfZip(const Campaign& campaign, const std::string& state,
                              const std::string& zip5);

} // namespace voxserver
