// CSV exports of votes, invitations, the outbox and installations, and the tallies.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

class Database;

// One CSV cell: quoted when it holds a comma, quote or line break; a cell that a spreadsheet
// would run as a formula (=, +, -, @, TAB, CR at its start) is prefixed with an apostrophe.
std::string CsvCell(std::string_view text);

bool ExportVotes(Database& db, std::ostream& out);
bool ExportInvitations(Database& db, std::ostream& out);
bool ExportOutbox(Database& db, std::ostream& out);
bool ExportInstallations(Database& db, std::ostream& out);
// Messages for offices that take mail by web form only, with the voter's details to fill it.
bool ExportWebFormMessages(Database& db, std::ostream& out);

struct StateTally {
    std::string state;
    int64_t yes = 0;
    int64_t no = 0;
};
struct QuestionTally {
    std::string code;
    std::string title;
    bool published = false;
    int64_t yes = 0; // confirmed votes (every vote of an action that asks no confirmation)
    int64_t no = 0;
    std::vector<StateTally> states; // by state code, confirmed votes
    // Published: fewer votes than the threshold altogether, so no count is shown (all zero).
    bool withheld = false;
    int64_t unconfirmedYes = 0; // votes that wait for their voter's confirmation
    int64_t unconfirmedNo = 0;
};
// Every action with its votes, published ones first in campaign order.
std::vector<QuestionTally> LoadTallies(Database& db);

// The smallest state tally shown: a state with fewer votes could tell how its few voters voted.
inline constexpr int64_t TallyThresholdDefault = 10;
inline constexpr char OtherStates[] = "other";
void PrintTallies(const std::vector<QuestionTally>& tallies, std::ostream& out);

} // namespace voxserver
