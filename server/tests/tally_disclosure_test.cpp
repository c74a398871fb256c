// The public status page cannot be differenced: the test reads every figure the page publishes,
// writes each as the set of vote groups (one state and ZIP code of one question) it sums, and
// solves whether any combination of them, with any rational factors, counts a set of groups of
// fewer than the threshold's votes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <set>

#include "campaign/campaign_store.h"
#include "campaign/office_import.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "votes/vote_store.h"

namespace voxserver {
namespace {

constexpr int64_t Threshold = 10;

// The demo crosswalk's districts of the ZIP codes the cases use.
const std::map<std::string, std::vector<std::string>> DistrictsOf = {
    {"IL 62701", {"13", "S48"}},       {"IL 62702", {"13", "S48"}}, {"IL 62703", {"13", "S50"}},
    {"IL 62704", {"13", "18", "S48"}}, {"IL 62707", {"18", "S50"}}, {"OH 45402", {"10", "S6"}},
};

struct Cast {
    const char* question;
    const char* state;
    const char* zip5;
    int yes, no;
};

struct Cell {
    std::string question, state, zip5;
    int64_t votes = 0;
    bool In(const std::string& district) const {
        auto found = DistrictsOf.find(state + " " + zip5);
        return found != DistrictsOf.end() &&
               std::count(found->second.begin(), found->second.end(),
                          district.substr(district.find(' ') + 1)) &&
               district.substr(0, district.find(' ')) == state;
    }
};

// A published figure as the groups it sums: one 0/1 entry per cell.
using Figure = std::vector<int64_t>;

struct Fraction {
    int64_t num = 0, den = 1;
    static Fraction Of(int64_t n, int64_t d) {
        if (d < 0) {
            n = -n, d = -d;
        }
        int64_t g = std::gcd(n < 0 ? -n : n, d);
        return g ? Fraction{n / g, d / g} : Fraction{0, 1};
    }
    Fraction operator-(const Fraction& o) const {
        return Of(num * o.den - o.num * den, den * o.den);
    }
    Fraction operator*(const Fraction& o) const { return Of(num * o.num, den * o.den); }
    Fraction operator/(const Fraction& o) const { return Of(num * o.den, den * o.num); }
};

// The rank of the rows, by exact elimination.
size_t Rank(const std::vector<Figure>& figures) {
    std::vector<std::vector<Fraction>> rows;
    for (const Figure& figure : figures) {
        std::vector<Fraction> row;
        for (int64_t v : figure) {
            row.push_back({v, 1});
        }
        rows.push_back(row);
    }
    size_t rank = 0, columns = rows.empty() ? 0 : rows[0].size();
    for (size_t c = 0; c < columns && rank < rows.size(); ++c) {
        size_t pivot = rank;
        while (pivot < rows.size() && rows[pivot][c].num == 0) {
            ++pivot;
        }
        if (pivot == rows.size()) {
            continue;
        }
        std::swap(rows[rank], rows[pivot]);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (r != rank && rows[r][c].num != 0) {
                Fraction factor = rows[r][c] / rows[rank][c];
                for (size_t k = 0; k < columns; ++k) {
                    rows[r][k] = rows[r][k] - factor * rows[rank][k];
                }
            }
        }
        ++rank;
    }
    return rank;
}

// Every set of cells of fewer than Threshold votes (and more than none) whose indicator lies in
// the span of the figures: what the page lets anyone compute.
std::vector<std::string> Disclosed(const std::vector<Cell>& cells,
                                   const std::vector<Figure>& figures) {
    std::vector<std::string> found;
    size_t base = Rank(figures);
    for (uint32_t set = 1; set < (1u << cells.size()); ++set) {
        int64_t votes = 0;
        Figure indicator(cells.size(), 0);
        std::string names;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (set & (1u << c)) {
                votes += cells[c].votes;
                indicator[c] = 1;
                names += cells[c].question + " " + cells[c].state + " " + cells[c].zip5 + "; ";
            }
        }
        if (votes == 0 || votes >= Threshold) {
            continue;
        }
        std::vector<Figure> with = figures;
        with.push_back(indicator);
        if (Rank(with) == base) {
            found.push_back(names + std::to_string(votes) + " votes");
        }
    }
    return found;
}

struct Published {
    std::vector<Figure> figures;
    std::vector<std::string> rows; // "question label yes/no", for the cases' own checks
};

using Membership = std::function<bool(const Cell&)>;

void Add(Published& out, const std::vector<Cell>& cells, const Membership& member) {
    Figure f(cells.size(), 0);
    for (size_t c = 0; c < cells.size(); ++c) {
        f[c] = member(cells[c]) ? 1 : 0;
    }
    out.figures.push_back(f);
}

// Each match of pattern in text: its groups 1 to 4 (empty when missing).
std::vector<std::array<std::string, 4>> Matches(const std::string& text, const char* pattern) {
    std::vector<std::array<std::string, 4>> found;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        found.push_back({(*it)[1], (*it)[2], (*it)[3], it->size() > 4 ? (*it)[4].str() : ""});
    }
    return found;
}

// The questions' totals, the states and the sum of all questions shown.
void ReadStateFigures(const std::string& page, const std::vector<Cell>& cells, Published& out) {
    std::set<std::string> totalsShown;
    for (const auto& [q, yes, no, unused] :
         Matches(page, "<td>(\\w+): [^<]*</td><td>(\\d+)</td><td>(\\d+)</td>")) {
        out.rows.push_back(q + " total " + yes + "/" + no);
        totalsShown.insert(q);
        Add(out, cells, [q = q](const Cell& cell) { return cell.question == q; });
    }
    auto states = Matches(
        page, "<tr><td>(\\w+)</td><td>(\\w+)</td><td>(\\d+)</td><td>(\\d+)</td><td>\\d+</td>");
    std::map<std::string, std::set<std::string>> shown;
    for (const auto& [q, state, yes, no] : states) {
        out.rows.push_back(q + " " + state + " " + yes + "/" + no);
        shown[q].insert(state);
    }
    for (const auto& [q, s, yes, no] : states) {
        Add(out, cells, [&, q = q, s = s](const Cell& cell) {
            return cell.question == q &&
                   (s == "other" ? !shown[q].count(cell.state) : cell.state == s);
        });
    }
    // The sum over the questions whose totals are shown.
    if (page.find("All questions: ") != std::string::npos) {
        Add(out, cells, [&](const Cell& cell) { return totalsShown.count(cell.question) != 0; });
    }
}

void ReadDistrictFigures(const std::string& table, const std::vector<Cell>& cells, Published& out) {
    auto rows = Matches(
        table, "<tr><td>(\\w+)</td><td>([^<]+)</td><td>[^<]*</td><td>(\\d+)</td><td>(\\d+)</td>");
    std::map<std::string, std::vector<std::string>> shown;
    for (const auto& [q, d, yes, no] : rows) {
        out.rows.push_back(q + " " + d + " " + yes + "/" + no);
        if (d != "other") {
            shown[q].push_back(d);
        }
    }
    for (const auto& [q, d, yes, no] : rows) {
        Add(out, cells, [&, q = q, d = d](const Cell& cell) {
            if (cell.question != q) {
                return false;
            }
            if (d != "other") {
                return cell.In(d);
            }
            return std::none_of(shown[q].begin(), shown[q].end(),
                                [&](const std::string& s) { return cell.In(s); });
        });
    }
}

// Reads the figures of the page's tables and writes each as the cells it sums.
Published ReadFigures(const std::string& page, const std::vector<Cell>& cells) {
    Published out;
    size_t split = page.find("<h2>Votes by district</h2>");
    ReadStateFigures(page.substr(0, split), cells, out);
    if (split != std::string::npos) {
        ReadDistrictFigures(page.substr(split), cells, out);
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Cast> votes;
    std::vector<std::string> shown; // rows the page must still show
};

const Case Cases[] = {
    // The other row alone would be Ohio's one No.
    {"one vote of another state",
     {{"water26", "IL", "62702", 20, 0}, {"water26", "OH", "45402", 0, 1}},
     {"water26 total 20/1", "water26 other 20/1"}},
    // IL 13 = 20/0, S48 = 10/0, S50 = 10/1: 62707 = S50 - (IL 13 - S48), one No.
    {"overlapping districts",
     {{"water26", "IL", "62701", 10, 0},
      {"water26", "IL", "62703", 10, 0},
      {"water26", "IL", "62707", 0, 1}},
     {"water26 IL 20/1", "water26 IL S48 10/0", "water26 IL S50 10/1"}},
    // 62704 lies in House districts 13 and 18: IL 13 + IL 18 - IL counts its two votes.
    {"a ZIP code in two districts of one chamber",
     {{"water26", "IL", "62701", 6, 4},
      {"water26", "IL", "62704", 1, 1},
      {"water26", "IL", "62707", 5, 5}},
     {"water26 IL 12/10", "water26 IL 13 7/5", "water26 IL S50 5/5"}},
    // A question of three votes, beside one of many: its own total is small.
    {"a question of three votes",
     {{"water26", "IL", "62701", 8, 4}, {"rail26", "IL", "62701", 2, 1}},
     {"water26 total 8/4", "water26 IL 8/4"}},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class TallyDisclosureTest : public ::testing::TestWithParam<Case> {};

TEST_P(TallyDisclosureTest, NoCombinationOfThePublishedFiguresCountsFewerThanTheThreshold) {
    const Case& c = GetParam();
    TempFolder folder;
    std::string location = folder.Db("v");
    std::vector<Cell> cells;
    {
        auto db = OpenOrDie(location);
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
        std::vector<Office> offices;
        std::vector<ZipDistrict> rows;
        ASSERT_TRUE(
            ParseOffices(ReadText(VOX_DEMO_DIR "/offices.csv"), "offices.csv", offices, error) &&
            ImportOffices(*db, offices, error) &&
            ParseCrosswalk(ReadText(VOX_DEMO_DIR "/districts.csv"), "districts.csv", rows, error) &&
            ImportCrosswalk(*db, rows, error))
            << error;
        Campaign campaign;
        ASSERT_TRUE(LoadCampaign(*db, campaign, error)) << error;
        int n = 0;
        for (const Cast& cast : c.votes) {
            const PublishedItem* action = nullptr;
            for (const PublishedItem& item : campaign.items) {
                action = item.item.Code() == cast.question ? &item : action;
            }
            ASSERT_TRUE(action) << cast.question;
            for (int i = 0; i < cast.yes + cast.no; ++i) {
                std::string email = "v" + std::to_string(n++) + "@example.org";
                VoteSubmission vote = SampleSubmission(email.c_str());
                vote.questionCode = cast.question;
                vote.state = cast.state;
                vote.zip5 = cast.zip5;
                vote.vote = i < cast.yes ? "Yes" : "No";
                ASSERT_EQ(StoreVote(*db, campaign, *action, vote, error), StoreOutcome::Stored)
                    << error;
            }
            cells.push_back({cast.question, cast.state, cast.zip5, cast.yes + cast.no});
        }
    }
    RunningServer server(location);
    auto page = server.Client().Get("/status");
    ASSERT_TRUE(page && page->status == 200);
    Published published = ReadFigures(page->body, cells);
    ASSERT_FALSE(published.figures.empty()) << page->body;
    EXPECT_EQ(Disclosed(cells, published.figures), std::vector<std::string>{}) << c.name;
    for (const std::string& row : c.shown) {
        EXPECT_TRUE(std::count(published.rows.begin(), published.rows.end(), row))
            << c.name << ": " << row << " not shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyDisclosureTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The solver itself finds what today's rules let through: the other row of the first case.
TEST(TallyDisclosureSolver, FindsTheDifferenceOfTwoFigures) {
    std::vector<Cell> cells = {{"q", "IL", "62702", 20}, {"q", "OH", "45402", 1}};
    EXPECT_EQ(Disclosed(cells, {{1, 1}, {1, 0}}),
              (std::vector<std::string>{"q OH 45402; 1 votes"}));
    EXPECT_EQ(Disclosed(cells, {{1, 1}}), std::vector<std::string>{});
    // Three overlapping sums that together single out the middle cell.
    std::vector<Cell> three = {{"q", "IL", "a", 10}, {"q", "IL", "b", 1}, {"q", "IL", "c", 10}};
    EXPECT_EQ(Disclosed(three, {{1, 1, 0}, {0, 1, 1}, {1, 1, 1}}).size(), 1u);
    EXPECT_EQ(Disclosed(three, {{1, 1, 1}, {1, 1, 0}}).size(), 0u) << "c is 10 votes: allowed";
}

} // namespace
} // namespace voxserver
