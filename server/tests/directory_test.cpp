// The directory of offices and the crosswalk: the CSV files read strictly, imports whole and
// atomic, and each voter's offices matched from state and ZIP code.
#include <gtest/gtest.h>

#include <array>

#include "base/csv_table.h"
#include "campaign/campaign_store.h"
#include "campaign/office_import.h"
#include "campaign/recipient_match.h"
#include "storage/database.h"
#include "test_server.h"

namespace voxserver {
namespace {

constexpr CsvColumn TwoColumns[] = {{"a", true}, {"b", false}};

std::vector<CsvRecord> Read(const std::string& text, std::string& error) {
    std::vector<CsvRecord> records;
    ReadCsvTable(text, "t.csv", TwoColumns, records, error);
    return records;
}

TEST(CsvTable, ReadsCellsByTheHeadersNames) {
    std::string error;
    // Columns in any order, quoting as RFC 4180, CR LF or LF, blank lines, a byte-order mark.
    std::vector<CsvRecord> records = Read("\xEF\xBB\xBF"
                                          "b,a\r\n\"x, \"\"y\"\"\",1\r\n\n  \n,2\n\"\",\"3\"",
                                          error);
    ASSERT_EQ(records.size(), 3u) << error;
    EXPECT_EQ(records[0].line, 2);
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"1", "x, \"y\""}));
    EXPECT_EQ(records[1].line, 5);
    EXPECT_EQ(records[1].cells, (std::vector<std::string>{"2", ""}));
    EXPECT_EQ(records[2].line, 6);
    EXPECT_EQ(records[2].cells, (std::vector<std::string>{"3", ""}));
    // An optional column may be absent from the header.
    records = Read("a\nonly\n", error);
    ASSERT_EQ(records.size(), 1u) << error;
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"only", ""}));
}

TEST(CsvTable, RefusesWithTheFileAndLine) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "t.csv: line 1: the file is empty"},
        {"b\n1\n", "t.csv: line 1: the header lacks the column a"},
        {"a,c\n", "t.csv: line 1: the header names an unknown column \"c\""},
        {"a,a\n", "t.csv: line 1: the header names the column a twice"},
        {"a,b\n1,2\n1,2,3\n", "t.csv: line 3: the line has 3 fields, the header 2"},
        {"a,b\n1\n", "t.csv: line 2: the line has 1 fields, the header 2"},
        {"a,b\n1,x\"y\n", "t.csv: line 2: the quoting is broken"},
        {"a,b\n1,\"xy\"z\n", "t.csv: line 2: the quoting is broken"},
        {"a,b\n1,\"open\nclosed\"\n", "t.csv: line 2: the quoting is broken"},
        {"a,b\n1,2\r3,4\n", "t.csv: line 2: a carriage return inside the line"},
        {std::string("a,b\n1,\"x\0y\"\n", 12), "t.csv: line 2: a NUL byte"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::vector<CsvRecord> records = Read(c.text, error);
        EXPECT_TRUE(records.empty()) << c.error;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

constexpr char OfficesHeader[] = "code,name,chamber,state,district,email,web_form\n";
constexpr char GoodOffice[] = "il-13,Rep. Keith Varga,house,IL,13,keith.varga@house.example,\n";

TEST(OfficeFile, RefusesABadFieldNamingLineAndField) {
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"email,Rep. X,house,IL,13,x@house.example,", "line 3: field code:"},
        {"a b,Rep. X,house,IL,13,x@house.example,", "line 3: field code:"},
        {"il-13,Rep. Y,house,IL,13,y@house.example,", "line 3: field code: il-13 is given"},
        {"x1,,house,IL,13,x@house.example,", "line 3: field name:"},
        {"x1,Rep. ~X,house,IL,13,x@house.example,", "line 3: field name:"},
        {"x1,0 Rep,house,IL,13,x@house.example,", "line 3: field name:"},
        {"x1," + std::string(123, 'n') + ",house,IL,13,x@house.example,", "line 3: field name:"},
        {"x1,Rep. X,House,IL,13,x@house.example,", "line 3: field chamber:"},
        {"x1,Rep. X,state senate,IL,13,x@house.example,", "line 3: field chamber:"},
        {"x1,Rep. X,house,ZZ,13,x@house.example,", "line 3: field state:"},
        {"x1,Rep. X,house,il,13,x@house.example,", "line 3: field state:"},
        {"x1,Rep. X,house,IL,1 3,x@house.example,", "line 3: field district:"},
        {"x1,Rep. X,house,IL,13,not an address,", "line 3: field email:"},
        {"x1,Rep. X,house,IL,13,,", "line 3: field email: an office needs"},
        {"x1,Rep. X,house,IL,13,,ftp://x.example/", "line 3: field web_form:"},
    };
    for (const auto& c : cases) {
        std::vector<Office> offices;
        std::string error;
        std::string text = std::string(OfficesHeader) + GoodOffice + c.line + "\n";
        EXPECT_FALSE(ParseOffices(text, "offices.csv", offices, error)) << c.line;
        EXPECT_EQ(error.substr(0, 13 + std::string(c.error).size()),
                  std::string("offices.csv: ") + c.error)
            << error;
        EXPECT_TRUE(offices.empty());
    }
    // The longest name that fits the program's entry: "name~code~1" in 127 characters.
    std::vector<Office> offices;
    std::string error;
    EXPECT_TRUE(ParseOffices(std::string(OfficesHeader) + "x1," + std::string(121, 'n') +
                                 ",house,IL,13,,https://x.example/write\n",
                             "offices.csv", offices, error))
        << error;
}

TEST(CrosswalkFile, RefusesABadFieldNamingLineAndField) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"XX,62704,13,", "line 3: field state:"},
        {"IL,6270,13,", "line 3: field zip5:"},
        {"IL,627041,13,", "line 3: field zip5:"},
        {"IL,6270a,13,", "line 3: field zip5:"},
        {"IL,62704,,", "line 3: field district:"},
        {"IL,62704,18,0", "line 3: field share:"},
        {"IL,62704,18,1.5", "line 3: field share:"},
        {"IL,62704,18,-0.5", "line 3: field share:"},
        {"IL,62704,18,.5", "line 3: field share:"},
        {"IL,62704,18,0.5x", "line 3: field share:"},
        {"IL,62704,13,0.5", "line 3: field district: IL 62704 13 is given"},
    };
    for (const auto& c : cases) {
        std::vector<ZipDistrict> rows;
        std::string error;
        std::string text = std::string("state,zip5,district,share\nIL,62704,13,0.64\n") + c.line;
        EXPECT_FALSE(ParseCrosswalk(text, "x.csv", rows, error)) << c.line;
        EXPECT_EQ(error.substr(0, 7 + std::string(c.error).size()),
                  std::string("x.csv: ") + c.error)
            << error;
    }
    std::vector<ZipDistrict> rows;
    std::string error;
    ASSERT_TRUE(
        ParseCrosswalk("zip5,district,state\n62704,13,IL\n62704,18,IL\n", "x.csv", rows, error))
        << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].district, "18");
    EXPECT_EQ(rows[1].share, 0);
}

class DirectoryImport : public ::testing::Test {
  protected:
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    }
    bool ImportOfficesText(const std::string& text, std::string& error) {
        std::vector<Office> offices;
        return ParseOffices(text, "offices.csv", offices, error) &&
               ImportOffices(*db, offices, error);
    }
    bool ImportCrosswalkText(const std::string& text, std::string& error) {
        std::vector<ZipDistrict> rows;
        return ParseCrosswalk(text, "districts.csv", rows, error) &&
               ImportCrosswalk(*db, rows, error);
    }
    std::vector<std::string> OfficeCodes() {
        std::vector<std::string> codes;
        for (const Office& office : LoadOffices(*db)) {
            codes.push_back(office.code);
        }
        return codes;
    }
    TempFolder folder;
    std::unique_ptr<Database> db;
};

TEST_F(DirectoryImport, ReplacesWholeAndABadFileChangesNothing) {
    std::string error;
    int64_t revision = CampaignRevision(*db);
    ASSERT_TRUE(ImportOfficesText(ReadText(VOX_DEMO_DIR "/offices.csv"), error)) << error;
    ASSERT_TRUE(ImportCrosswalkText(ReadText(VOX_DEMO_DIR "/districts.csv"), error)) << error;
    EXPECT_EQ(CampaignRevision(*db), revision + 2) << "a running server reloads";
    EXPECT_EQ(CountRows(*db, "offices"), 10);
    EXPECT_EQ(CountRows(*db, "zip_districts"), 15);

    // A bad last line: the file is refused with its line, the stored directory stays whole.
    std::string bad = std::string(OfficesHeader) + GoodOffice + "x1,Rep. X,house,IL,13,bad,\n";
    EXPECT_FALSE(ImportOfficesText(bad, error));
    EXPECT_EQ(error.substr(0, 33), "offices.csv: line 3: field email:");
    EXPECT_EQ(CountRows(*db, "offices"), 10);
    EXPECT_FALSE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\nIL,1,13\n", error));
    EXPECT_EQ(error.substr(0, 36), "districts.csv: line 3: field zip5: \"");
    EXPECT_EQ(CountRows(*db, "zip_districts"), 15);
    EXPECT_EQ(CampaignRevision(*db), revision + 2);

    // A new import replaces the old one.
    ASSERT_TRUE(ImportOfficesText(std::string(OfficesHeader) + GoodOffice, error)) << error;
    EXPECT_EQ(OfficeCodes(), std::vector<std::string>{"il-13"});
    ASSERT_TRUE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\n", error)) << error;
    EXPECT_EQ(LookupZip(*db, "62704").size(), 1u);
    EXPECT_TRUE(LookupZip(*db, "45402").empty());
}

TEST_F(DirectoryImport, KeepsCodesApartFromTheCampaignsOwnRecipients) {
    std::string error;
    EXPECT_FALSE(ImportOfficesText(
        std::string(OfficesHeader) + "sen1,Sen. Other,senate,IL,,o@senate.example,\n", error));
    EXPECT_NE(error.find("sen1 has the code of one of the campaign's own recipients"),
              std::string::npos)
        << error;
    ASSERT_TRUE(ImportOfficesText(std::string(OfficesHeader) + GoodOffice, error)) << error;
    EXPECT_FALSE(SetRecipient(*db, {"il-13", "Someone", "someone@example.org"}, error));
    EXPECT_NE(error.find("il-13 is an office"), std::string::npos) << error;

    // An action may name an office as a fixed recipient; the office then cannot be dropped.
    CampaignFile file;
    ASSERT_TRUE(
        ParseCampaignFile("[action fix26]\ntitle = T\nrecipient = Rep. V~il-13~1\n", file, error))
        << error;
    ASSERT_TRUE(PublishCampaign(*db, file, error)) << error;
    EXPECT_FALSE(ImportOfficesText(std::string(OfficesHeader) +
                                       "il-18,Rep. Mei Tanaka,house,IL,18,m@house.example,\n",
                                   error));
    EXPECT_EQ(error, "action fix26 names il-13 as a recipient, and the new directory drops that "
                     "office");
    EXPECT_EQ(OfficeCodes(), std::vector<std::string>{"il-13"});
}

// Offices of IL: two senators, three House districts, one state senate district.
OfficeDirectory SampleDirectory() {
    std::vector<Office> offices = {
        {"s-b", "Sen. B", "senate", "IL", "", "b@s.example", ""},
        {"s-a", "Sen. A", "senate", "IL", "", "a@s.example", ""},
        {"h13", "Rep. Thirteen", "house", "IL", "13", "h13@h.example", ""},
        {"h18", "Rep. Eighteen", "house", "IL", "18", "h18@h.example", ""},
        {"h7", "Rep. Seven", "house", "IL", "7", "h7@h.example", ""},
        {"ss48", "State Sen. 48", "state-senate", "IL", "S48", "", "https://ss48.example/"},
        {"o-a", "Sen. Ohio", "senate", "OH", "", "o@s.example", ""},
    };
    std::vector<ZipDistrict> crosswalk = {
        {"IL", "62704", "18", 0.36}, {"IL", "62704", "13", 0.64}, {"IL", "62704", "S48", 1},
        {"IL", "62701", "13", 1},    {"IL", "62702", "13", 1},    {"IL", "60601", "7", 0.2},
        {"IL", "60601", "13", 0.3},  {"IL", "60601", "18", 0.5},  {"OH", "45402", "10", 1},
    };
    return OfficeDirectory(offices, crosswalk);
}

std::vector<std::string> MemberCodes(const OfficeDirectory& directory, int set) {
    std::vector<std::string> codes;
    for (size_t k : directory.Members(set)) {
        codes.push_back(directory.Offices()[k].code);
    }
    return codes;
}

TEST(OfficeMatch, StateAndZipGiveTheVotersOfficesInAStableOrder) {
    OfficeDirectory directory = SampleDirectory();
    // Whole-state offices first, then by the district's share of the ZIP code.
    int set = directory.SetFor("IL", "62704");
    EXPECT_EQ(MemberCodes(directory, set),
              (std::vector<std::string>{"s-a", "s-b", "ss48", "h13", "h18"}));
    EXPECT_EQ(directory.SetFor("IL", "62704-1234"), set);
    EXPECT_EQ(directory.SetFor("IL", "62704 1234"), set);
    // Voters who share their offices share one set.
    EXPECT_EQ(directory.SetFor("IL", "62701"), directory.SetFor("IL", "62702"));
    EXPECT_NE(directory.SetFor("IL", "62701"), set);
    EXPECT_EQ(MemberCodes(directory, directory.SetFor("OH", "45402")),
              std::vector<std::string>{"o-a"});
    // Numeric labels order by number where shares tie: 7 before 13 before 18.
    std::vector<Office> offices = directory.Offices();
    OfficeDirectory even(offices, {{"IL", "60602", "18", 0},
                                   {"IL", "60602", "13", 0},
                                   {"IL", "60602", "7", 0},
                                   {"IL", "60602", "S48", 0}});
    EXPECT_EQ(MemberCodes(even, even.SetFor("IL", "60602")),
              (std::vector<std::string>{"s-a", "s-b", "h7", "h13", "h18", "ss48"}));
}

TEST(OfficeMatch, AKnownStateWithoutItsZipCodeGetsTheWholeStateOffices) {
    OfficeDirectory directory = SampleDirectory();
    const struct {
        const char* state;
        const char* zip;
        std::vector<std::string> expected; // empty: Unknown
    } cases[] = {
        {"IL", "99999", {"s-a", "s-b"}},  // not in the crosswalk
        {"IL", "", {"s-a", "s-b"}},       // no ZIP code given
        {"IL", "6270", {"s-a", "s-b"}},   // not a ZIP code
        {"IL", "627041", {"s-a", "s-b"}}, // not a ZIP code
        {"OH", "62704", {"o-a"}},         // a ZIP code of another state
        {"TX", "75001", {}},              // a state without offices
        {"", "62704", {}},
        {"I", "62704", {}},
    };
    for (const auto& c : cases) {
        int set = directory.SetFor(c.state, c.zip);
        if (c.expected.empty()) {
            EXPECT_EQ(set, OfficeDirectory::Unknown) << c.state << c.zip;
        } else {
            ASSERT_NE(set, OfficeDirectory::Unknown) << c.state << c.zip;
            EXPECT_EQ(MemberCodes(directory, set), c.expected) << c.state << c.zip;
        }
    }
    EXPECT_EQ(directory.SetFor("IL", "99999"), directory.SetFor("IL", "")) << "one shared set";
}

std::vector<std::string> Entries(const std::vector<RecipientEntry>& entries) {
    std::vector<std::string> texts;
    for (const RecipientEntry& entry : entries) {
        texts.push_back(FeedEntry(entry));
    }
    return texts;
}

TEST(OfficeMatch, RolesExpandWithinFiveBoxesAndFixedOnesStay) {
    OfficeDirectory directory = SampleDirectory();
    RecipientEntry senate{"", "{senate}", true}, house{"", "{house}", true},
        state{"", "{state-senate}", false}, paper{"The Ledger", "paper1", false},
        fixed{"Rep. V", "h13", true};
    const struct {
        std::vector<RecipientEntry> entries;
        const char* zip;
        std::vector<std::string> expected;
    } cases[] = {
        {{senate, house, paper},
         "62704",
         {"Sen. A~s-a~1", "Sen. B~s-b~1", "Rep. Thirteen~h13~1", "Rep. Eighteen~h18~1",
          "The Ledger~paper1~0"}},
        // Six would match: the fixed entry keeps its place, the later role loses its member.
        {{paper, senate, house, state},
         "62704",
         {"The Ledger~paper1~0", "Sen. A~s-a~1", "Sen. B~s-b~1", "Rep. Thirteen~h13~1",
          "Rep. Eighteen~h18~1"}},
        {{house, senate},
         "60601",
         {"Rep. Eighteen~h18~1", "Rep. Thirteen~h13~1", "Rep. Seven~h7~1", "Sen. A~s-a~1",
          "Sen. B~s-b~1"}},
        // An office named as a fixed entry too is listed once, where the fixed entry stands.
        {{house, fixed}, "62704", {"Rep. Eighteen~h18~1", "Rep. V~h13~1"}},
        {{state, paper}, "62704", {"State Sen. 48~ss48~0", "The Ledger~paper1~0"}},
        {{state, paper}, "62701", {"The Ledger~paper1~0"}},
        // Unknown ZIP code: the senators of the state, no member of the House.
        {{senate, house, paper}, "99999", {"Sen. A~s-a~1", "Sen. B~s-b~1", "The Ledger~paper1~0"}},
        {{house, state, paper}, "99999", {"The Ledger~paper1~0"}},
        {{senate, house}, "", {"Sen. A~s-a~1", "Sen. B~s-b~1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Entries(TailorRecipients(c.entries, directory, directory.SetFor("IL", c.zip))),
                  c.expected)
            << c.zip;
    }
}

TEST(CampaignFile, ReadsRolesBesideFixedRecipients) {
    CampaignFile file;
    std::string error;
    ASSERT_TRUE(ParseCampaignFile("[action r26]\ntitle = T\nrecipient = {senate}~1\n"
                                  "recipient = {state-senate} ~ 0\nrecipient = Ed~paper1~0\n",
                                  file, error))
        << error;
    const std::vector<RecipientEntry>& entries = file.items[0].recipients;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].IsRole());
    EXPECT_EQ(entries[0].Chamber(), "senate");
    EXPECT_TRUE(entries[0].checked);
    EXPECT_FALSE(entries[2].IsRole());
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"recipient = {senate}", "a role is written {chamber}~state"},
        {"recipient = {senate}~2", "a role is written {chamber}~state"},
        {"recipient = {senate~1", "a role is written {chamber}~state"},
        {"recipient = {}~1", "a role is written {chamber}~state"},
        {"recipient = {Senate}~1", "the role {Senate} must name a chamber"},
        {"recipient = { senate }~1", "the role { senate } must name a chamber"},
        {"recipient = {senate}~1\nrecipient = {senate}~0", "the role {senate} is listed twice"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(
            ParseCampaignFile(std::string("[action r26]\ntitle = T\n") + c.line, file, error))
            << c.line;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
    }
}

} // namespace
} // namespace voxserver
