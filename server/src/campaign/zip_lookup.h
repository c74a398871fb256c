// What the directory gives the voters of one ZIP code: its districts, their offices, and the
// offices an action's five boxes leave out.
#pragma once
#include <string>
#include <vector>

#include "campaign/directory_report.h"
#include "campaign/office_directory.h"

namespace voxserver {

class Database;

struct ZipInState {
    std::string state;
    std::vector<ZipDistrict> districts; // by share
    std::vector<Office> offices;        // in the order the boxes take them
    std::vector<BoxCut> cuts;
};

struct ZipLookup {
    std::string zip5;
    bool inCrosswalk = false; // otherwise the states are only the one asked for, if any
    std::vector<ZipInState> states;
};

// The districts of zip (in state alone when state is given) and their offices; false with error
// set when zip is not a ZIP code or the campaign cannot be read.
bool LookupZipCode(Database& db, const std::string& zip, const std::string& state, ZipLookup& found,
                   std::string& error);

} // namespace voxserver
