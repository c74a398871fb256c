/*
 * Prints the tallies that LoadPublishedTallies gives for a threshold, by state from its questions
 * or by district from its districts; a wrong --by is refused before the database is opened.
 */
#include "cli/tally_command.h"

#include <iostream>

#include "cli/command_support.h"
#include "storage/database.h"
#include "votes/district_tallies.h"
#include "votes/exports.h"
#include "votes/published_tallies.h"

namespace voxserver {

int TalliesCommand(const CommandLine& line) {
    bool byDistrict = line.Has("by");
    if (byDistrict && line.Text("by") != "district") {
        return Fail("tallies --by takes district");
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    if (byDistrict) {
        // The two views have a default constant each, so the threshold is settled separately in
        // each branch; changing one constant leaves the other view as it was.
        int64_t threshold =
            line.Has("threshold") ? line.Number("threshold") : DistrictThresholdDefault;
        PrintDistrictTallies(LoadPublishedTallies(*db, threshold).districts, std::cout);
        return 0;
    }
    int64_t threshold = line.Has("threshold") ? line.Number("threshold") : TallyThresholdDefault;
    PrintTallies(LoadPublishedTallies(*db, threshold).questions, std::cout);
    return 0;
}

} // namespace voxserver
