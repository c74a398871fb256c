// The directory of offices and the crosswalk: the CSV files read strictly, imports whole and
// atomic, and each voter's offices matched from state and ZIP code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "base/csv_table.h"
#include "campaign/campaign_store.h"
#include "campaign/district_label.h"
#include "cli/directory_commands.h"
#include "campaign/office_import.h"
#include "campaign/recipient_match.h"
#include "storage/database.h"
#include "test_server.h"

namespace voxserver {
namespace {

// The flag says whether the header must have the column: a file without "a" is refused, one
// without "b" is read with empty cells. Cells are returned in the order given here, not in the
// file's.
constexpr CsvColumn TwoColumns[] = {{"a", true}, {"b", false}};

// The result of ReadCsvTable is dropped; a caller sees a refusal by the error and by the empty
// records. The name "t.csv" is what the expected errors begin with.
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
    // The file has b before a, and the cells come back as a, then b. The doubled quotes inside the
    // quoted cell have become single ones, and its comma has not split it.
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"1", "x, \"y\""}));
    EXPECT_EQ(records[1].line, 5);
    EXPECT_EQ(records[1].cells, (std::vector<std::string>{"2", ""}));
    EXPECT_EQ(records[2].line, 6);
    // The last line has no line end and is read all the same. Its quoted empty cell is the same as
    // one left out.
    EXPECT_EQ(records[2].cells, (std::vector<std::string>{"3", ""}));
    // An optional column may be absent from the header.
    records = Read("a\nonly\n", error);
    ASSERT_EQ(records.size(), 1u) << error;
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"only", ""}));
}

TEST(CsvTable, RefusesWithTheFileAndLine) {
    // The text is a std::string with its length given where it holds a NUL byte, since a plain
    // literal would end there: up to the final line end the last case has 12 bytes. The case with
    // an open quote shows that a quoted cell may not run over a line end.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "t.csv: line 1: the file is empty"},
        {"b\n1\n", "t.csv: line 1: the header lacks the column a"},
        {"b;a\n1;2\n", "t.csv: line 1: the header lacks the column a; the header looks "
                       "semicolon-separated, and cells are separated by commas"},
        {"b\ta\n1\t2\n", "t.csv: line 1: the header lacks the column a; the header looks "
                         "tab-separated, and cells are separated by commas"},
        {"a,a\n", "t.csv: line 1: the header names the column a twice"},
        {"a,b\n1,2\n1,2,3\n", "t.csv: line 3: the line has 3 fields, the header 2"},
        {"a,b\n1\n", "t.csv: line 2: the line has 1 field, the header 2"},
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
        // Only the beginning is compared, so a message may go on after the expected text, with a
        // hint for instance.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

TEST(CsvTable, IgnoresColumnsItDoesNotReadAndNamesThem) {
    std::vector<CsvRecord> records;
    std::string error;
    CsvNotes notes;
    // The header has two columns nobody asked for and lacks the optional b. The first are skipped
    // and named in the order of the header, the missing one gives an empty cell, and neither is an
    // error.
    ASSERT_TRUE(ReadCsvTable("state_fips,a,bioguide\n06,x,B001\n", "t.csv", TwoColumns, records,
                             error, &notes))
        << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(notes.ignoredColumns, (std::vector<std::string>{"state_fips", "bioguide"}));
    // Plain ASCII without a byte-order mark reads the same in both encodings, and then the notes
    // do not speak of UTF-8.
    EXPECT_FALSE(notes.fromUtf8);
}

// UTF-8 (with or without a byte-order mark) becomes windows-1252; other text is windows-1252.
TEST(CsvTable, ReadsUtf8AndWindows1252) {
    // Some literals are split after a hex escape because the escape would otherwise swallow the
    // next letter when that is a hex digit: the "a" after \xB1 must stay a letter of its own.
    const struct {
        std::string text;
        const char* cell; // nullptr: refused
        bool fromUtf8;
        const char* error;
    } cases[] = {
        {"a\nVel\xC3\xA1zquez\n", "Vel\xE1zquez", true, ""},
        {"\xEF\xBB\xBF"
         "a\nPe\xC3\xB1"
         "a \xE2\x80\x94 \xE2\x82\xAC\n",
         "Pe\xF1"
         "a \x97 \x80",
         true, ""},
        {"a\nVel\xE1zquez\n", "Vel\xE1zquez", false, ""}, // windows-1252 as it stands
        {"a\nplain\n", "plain", false, ""},
        {"\xEF\xBB\xBF"
         "a\nplain\n",
         "plain", true, ""},
        {"a,b\nok,\nNg\xE1\xBB\x8D"
         "c,\n",
         nullptr, true,
         "t.csv: line 3: field a: the character \"\xE1\xBB\x8D\" (U+1ECD) has no windows-1252 "
         "form"},
        {"b,a\n,\xF0\x9F\x97\xB3\n", nullptr, true,
         "t.csv: line 2: field a: the character \"\xF0\x9F\x97\xB3\" (U+1F5F3) has no "
         "windows-1252 form"},
        {"\xEF\xBB\xBF"
         "a\nok\nVel\xE1zquez\n",
         nullptr, true,
         "t.csv: line 3: the file begins with a UTF-8 byte-order mark, but this line is not "
         "UTF-8"},
    };
    for (const auto& c : cases) {
        std::vector<CsvRecord> records;
        std::string error;
        CsvNotes notes;
        bool read = ReadCsvTable(c.text, "t.csv", TwoColumns, records, error, &notes);
        // For a refused text only the error is compared; fromUtf8 is not looked at, whatever the
        // table says. The errors give the line, and for a character without a windows-1252 form
        // also the field and its code point.
        if (!c.cell) {
            EXPECT_FALSE(read) << c.text;
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(read) << c.text << ": " << error;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().cells[0], c.cell);
        // The mark alone makes a file UTF-8: the word "plain" gives true with it and false without
        // it. Lacking the mark, it takes a character beyond ASCII that is valid UTF-8. A lone \xE1
        // is not, so that text is kept as windows-1252.
        EXPECT_EQ(notes.fromUtf8, c.fromUtf8) << c.text;
    }
}

constexpr char OfficesHeader[] = "code,name,chamber,state,district,email,web_form\n";
// A valid line placed before the line under test. It shows that a refusal discards good lines too,
// and its code il-13 is the one the duplicate case runs into.
constexpr char GoodOffice[] = "il-13,Rep. Keith Varga,house,IL,13,keith.varga@house.example,\n";

TEST(OfficeFile, RefusesABadFieldNamingLineAndField) {
    // Each case breaks one rule. The error gives only the beginning of the message, enough to show
    // that the right field was blamed; the full wording is checked in a later test.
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
        // 13 is the length of "offices.csv: ", which goes before each expected text. Both sides
        // are therefore cut to the same length.
        EXPECT_EQ(error.substr(0, 13 + std::string(c.error).size()),
                  std::string("offices.csv: ") + c.error)
            << error;
        EXPECT_TRUE(offices.empty());
    }
    // The longest name that fits the program's entry: "name~code~1" in 127 characters.
    std::vector<Office> offices;
    std::string error;
    // This office has a web form and no e-mail address, which is enough. With both empty the line
    // is refused, as in the cases above.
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
        // 7 is the length of "x.csv: ", put before the expected beginning of the message.
        EXPECT_EQ(error.substr(0, 7 + std::string(c.error).size()),
                  std::string("x.csv: ") + c.error)
            << error;
    }
    std::vector<ZipDistrict> rows;
    std::string error;
    // The columns stand in another order and the share is missing altogether, since it is
    // optional.
    ASSERT_TRUE(
        ParseCrosswalk("zip5,district,state\n62704,13,IL\n62704,18,IL\n", "x.csv", rows, error))
        << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].district, "18");
    // A share of 0 stands for "none given". It cannot be mistaken for a written value, because a 0
    // in the file is refused.
    EXPECT_EQ(rows[1].share, 0);
}

// A new database for each test, with the demo campaign published in it. The helpers import from a
// text in two steps, parsing it first and storing it after, as the tests below need both to be
// seen as one.
class DirectoryImport : public ::testing::Test {
  protected:
    // The campaign comes first because importing offices is checked against it: its own
    // recipients, such as sen1, must not share a code with an office. A failed ASSERT in SetUp
    // keeps the test's body from running.
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        std::string error;
        ASSERT_TRUE(PublishCampaign(*db, DemoCampaign(), error)) << error;
    }
    // The && keeps a text that does not parse away from the database. The same error text serves
    // both steps, so a test sees the message of whichever refused.
    bool ImportOfficesText(const std::string& text, std::string& error, bool replace = false,
                           ImportNotes* notes = nullptr) {
        std::vector<Office> offices;
        return ParseOffices(text, "offices.csv", offices, error, notes) &&
               ImportOffices(*db, offices, error, replace);
    }
    // The same two steps for the crosswalk. The file name given here is what the expected errors
    // for it begin with.
    bool ImportCrosswalkText(const std::string& text, std::string& error, bool replace = false,
                             ImportNotes* notes = nullptr) {
        std::vector<ZipDistrict> rows;
        return ParseCrosswalk(text, "districts.csv", rows, error, notes) &&
               ImportCrosswalk(*db, rows, error, replace);
    }
    // The codes as stored, in the order LoadOffices gives them, to show in one comparison which
    // offices an import has left.
    std::vector<std::string> OfficeCodes() {
        std::vector<std::string> codes;
        for (const Office& office : LoadOffices(*db)) {
            codes.push_back(office.code);
        }
        return codes;
    }
    // Members are destroyed in reverse order, so the database declared after the folder is closed
    // before the folder holding it goes away.
    TempFolder folder;
    std::unique_ptr<Database> db;
};

TEST_F(DirectoryImport, ReplacesWholeAndABadFileChangesNothing) {
    std::string error;
    // Read after the campaign was published, so that only the imports count in the differences
    // checked below.
    int64_t revision = CampaignRevision(*db);
    // Nothing is stored yet, so nothing can be removed and the import passes without the replace
    // flag.
    ASSERT_TRUE(ImportOfficesText(ReadText(VOX_DEMO_DIR "/offices.csv"), error)) << error;
    ASSERT_TRUE(ImportCrosswalkText(ReadText(VOX_DEMO_DIR "/districts.csv"), error)) << error;
    // Each stored import raises the revision by one, so the offices and the crosswalk together
    // make two.
    EXPECT_EQ(CampaignRevision(*db), revision + 2) << "a running server reloads";
    EXPECT_EQ(CountRows(*db, "offices"), 10);
    EXPECT_EQ(CountRows(*db, "zip_districts"), 15);

    // A bad last line: the file is refused with its line, the stored directory stays whole.
    std::string bad = std::string(OfficesHeader) + GoodOffice + "x1,Rep. X,house,IL,13,bad,\n";
    EXPECT_FALSE(ImportOfficesText(bad, error));
    // 33 characters are the file, the line and the field, up to the colon; the reason after them
    // is left to another test.
    EXPECT_EQ(error.substr(0, 33), "offices.csv: line 3: field email:");
    EXPECT_EQ(CountRows(*db, "offices"), 10);
    // The first row is good and the second has a ZIP code of one digit. If rows were stored as
    // they are read, the first would have changed the table before the second was refused.
    EXPECT_FALSE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\nIL,1,13\n", error));
    EXPECT_EQ(error.substr(0, 36), "districts.csv: line 3: field zip5: \"");
    EXPECT_EQ(CountRows(*db, "zip_districts"), 15);
    // The two refused files must leave the revision alone as well, or a running server would
    // reload for nothing.
    EXPECT_EQ(CampaignRevision(*db), revision + 2);

    // A new import replaces the old one.
    ASSERT_TRUE(ImportOfficesText(std::string(OfficesHeader) + GoodOffice, error, true)) << error;
    // The flag is needed here: one office in place of ten removes more than half of them. What
    // remains is the new file alone, not a mixture with the old one.
    EXPECT_EQ(OfficeCodes(), std::vector<std::string>{"il-13"});
    ASSERT_TRUE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\n", error, true)) << error;
    EXPECT_EQ(LookupZip(*db, "62704").size(), 1u);
    // This ZIP code has no row in the new crosswalk, so nothing of an earlier one may be found for
    // it.
    EXPECT_TRUE(LookupZip(*db, "45402").empty());
}

TEST_F(DirectoryImport, KeepsCodesApartFromTheCampaignsOwnRecipients) {
    std::string error;
    // The code sen1 belongs to a recipient of the published demo campaign. An office with the same
    // code would make it unclear which of the two is meant.
    EXPECT_FALSE(ImportOfficesText(
        std::string(OfficesHeader) + "sen1,Sen. Other,senate,IL,,o@senate.example,\n", error));
    EXPECT_NE(error.find("sen1 has the code of one of the campaign's own recipients"),
              std::string::npos)
        << error;
    ASSERT_TRUE(ImportOfficesText(std::string(OfficesHeader) + GoodOffice, error)) << error;
    // The rule holds the other way round too: once il-13 is stored as an office, it cannot be set
    // as a recipient of the campaign's own.
    EXPECT_FALSE(SetRecipient(*db, {"il-13", "Someone", "someone@example.org"}, error));
    EXPECT_NE(error.find("il-13 is an office"), std::string::npos) << error;

    // An action may name an office as a fixed recipient; the office then cannot be dropped.
    CampaignFile file;
    // The entry is name, code and whether the box is ticked, separated by '~'. It names the office
    // il-13 directly and not by a role, which is what ties the action to that office.
    ASSERT_TRUE(
        ParseCampaignFile("[action fix26]\ntitle = T\nrecipient = Rep. V~il-13~1\n", file, error))
        << error;
    ASSERT_TRUE(PublishCampaign(*db, file, error)) << error;
    // The replace flag is given so that the rule on removing most of the stored offices does not
    // refuse first. Even with it, an office that an action names cannot be dropped.
    EXPECT_FALSE(ImportOfficesText(std::string(OfficesHeader) +
                                       "il-18,Rep. Mei Tanaka,house,IL,18,m@house.example,\n",
                                   error, true));
    EXPECT_EQ(error, "action fix26 names il-13 as a recipient, and the new directory drops that "
                     "office");
    // The new office il-18 was not stored either: a refused import leaves the directory as it was.
    EXPECT_EQ(OfficeCodes(), std::vector<std::string>{"il-13"});
}

// Turns a set of offices into their codes, in the set's order. Unknown is no set that could be
// looked into, so it is turned away first and gives an empty list.
std::vector<std::string> MemberCodes(const OfficeDirectory& directory, int set) {
    std::vector<std::string> codes;
    if (set == OfficeDirectory::Unknown) {
        return codes;
    }
    // The members are positions in the directory's own list of offices, so they mean something
    // only together with the directory that made the set.
    for (size_t k : directory.Members(set)) {
        codes.push_back(directory.Offices()[k].code);
    }
    return codes;
}

TEST(DistrictLabel, LabelsMeetAsTheFilesMeanThem) {
    // Leading zeros go from labels that are numbers, and nothing but zeros means at-large, stored
    // as AL. The spellings of at-large meet whatever their case or hyphen. A label with a letter
    // keeps its zeros, so S06 stays S06, and Alaska is not taken for AL although it begins with
    // the same letters.
    const struct {
        const char* written;
        const char* stored;
    } cases[] = {
        {"01", "1"},          {"1", "1"},         {"10", "10"},   {"007", "7"},
        {"0", "AL"},          {"00", "AL"},       {"AL", "AL"},   {"al", "AL"},
        {"At-Large", "AL"},   {"at large", "AL"}, {"S06", "S06"}, {"S48", "S48"},
        {"Alaska", "Alaska"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalDistrict(c.written), c.stored) << c.written;
    }
    std::vector<std::string> labels = {"S48", "13", "5", "AL", "41", "S6", "100", "05"};
    // Labels that are numbers come first and by value, so 41 stands before 100. The others follow
    // as text, which puts S48 before S6. The stable sort keeps 5 and 05 in the order given should
    // the comparison hold them equal.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const std::string& a, const std::string& b) { return DistrictLess(a, b); });
    EXPECT_EQ(labels, (std::vector<std::string>{"5", "05", "13", "41", "100", "AL", "S48", "S6"}));
    // Spelt with a blank, the at-large label is still read.
    std::vector<ZipDistrict> rows;
    std::string error;
    ASSERT_TRUE(ParseCrosswalk("state,zip5,district\nAK,99501,at large\n", "x.csv", rows, error))
        << error;
    // The blank form is also taken from a crosswalk file, so its rows meet an office whose label
    // was written in another way.
    EXPECT_EQ(rows[0].district, "AL");
}

// Each rule of the office file names itself, and the value's length where the rule is one.
TEST(OfficeFile, EachRefusalNamesTheRuleThatFailed) {
    const struct {
        std::string line;
        std::string error;
    } cases[] = {
        {"x1,,house,IL,13,x@house.example,", "field name: the name is empty"},
        {"x1," + std::string(123, 'n') + ",house,IL,13,x@house.example,",
         "field name: the name is 123 characters; with the code x1, at most 121 fit the "
         "program's entry of 127"},
        {"x1,Rep.\tX,house,IL,13,x@house.example,",
         "field name: the name has a control character (a tab or a line break); it is one line"},
        {"x1,Rep. ~X,house,IL,13,x@house.example,",
         "field name: the name has a '~', which separates the parts of the program's entry"},
        {"x1,0 Rep,house,IL,13,x@house.example,",
         "field name: the name begins with 0, which the program reads as an empty entry"},
        {",Rep. X,house,IL,13,x@house.example,", "field code: the code is empty"},
        {"x1234567890123456,Rep. X,house,IL,13,x@house.example,",
         "field code: \"x1234567890123456\" is 17 characters; a code is at most 15"},
        {"a b,Rep. X,house,IL,13,x@house.example,",
         "field code: \"a b\" has a character other than letters, digits, '-' and '_'"},
        {"email,Rep. X,house,IL,13,x@house.example,",
         "field code: \"email\" is a field name of the vote form"},
        {"x1,Rep. X," + std::string(33, 'c') + ",IL,13,x@house.example,",
         "field chamber: \"" + std::string(33, 'c') +
             "\" is 33 characters; a chamber word is at most 32"},
        {"x1,Rep. X,House,IL,13,x@house.example,",
         "field chamber: \"House\" is not a chamber word (lower-case letters, digits and '-', "
         "such as senate, house or state-senate)"},
        {"x1,Rep. X,house,ZZ,13,x@house.example,",
         "field state: \"ZZ\" is not the USPS code of a state"},
        {"x1,Rep. X,house,IL,12345678901234567,x@house.example,",
         "field district: \"12345678901234567\" is 17 characters; a district label is at most "
         "16 (empty for the whole state)"},
        {"x1,Rep. X,house,IL,13," + std::string(120, 'a') + "@house.example,",
         "field email: \"" + std::string(120, 'a') +
             "@house.example\" is 134 characters; an e-mail address is at most 127"},
        {"x1,Rep. X,house,IL,13,not an address,", "field email: \"not an address\" is not an "
                                                  "e-mail address"},
        {"x1,Rep. X,house,IL,13,,https://x.example/" + std::string(240, 'p'),
         "field web_form: the web form is 258 characters; a web form is at most 255"},
        {"x1,Rep. X,house,IL,13,,ftp://x.example/",
         "field web_form: \"ftp://x.example/\" is not an http:// or https:// address"},
    };
    for (const auto& c : cases) {
        std::vector<Office> offices;
        std::string error;
        std::string text = std::string(OfficesHeader) + c.line + "\n";
        EXPECT_FALSE(ParseOffices(text, "o.csv", offices, error)) << c.line;
        // The whole message is compared, so a change of wording, of a limit or of the quoted value
        // shows up here.
        EXPECT_EQ(error, "o.csv: line 2: " + c.error);
    }
}

// Rows shaped as public data has them: UTF-8 names with accents, an extra column, zero-padded
// and at-large district labels, a territory, a ZIP code in six districts, an address in capitals.
constexpr char RealOffices[] = VOX_TEST_DATA_DIR "/real_offices.csv";
constexpr char RealDistricts[] = VOX_TEST_DATA_DIR "/real_districts.csv";

TEST_F(DirectoryImport, RealShapedFilesAreReadAsTheyMean) {
    // The notes are filled by the parser and tell what it changed or passed over without refusing
    // the file.
    std::string error;
    ImportNotes notes;
    ASSERT_TRUE(ImportOfficesText(ReadText(RealOffices), error, false, &notes)) << error;
    EXPECT_TRUE(notes.csv.fromUtf8);
    EXPECT_EQ(notes.csv.ignoredColumns, std::vector<std::string>{"state_fips"});
    // The address is stored in small letters, while the note quotes it as written and gives its
    // line, so the source can be corrected.
    EXPECT_EQ(notes.loweredAddresses,
              std::vector<std::string>{"Tom.Weller@House.example (line 5)"});
    // Counted by how the label was written: ca-05 is the padded one, and the at-large labels
    // belong to ak-al and mp-00. An at-large 00 is not counted as padded too.
    EXPECT_EQ(notes.paddedLabels, 1u);
    EXPECT_EQ(notes.atLargeLabels, 2u);
    // The names are expected in windows-1252, one byte for each accented letter, although the file
    // is UTF-8. Some literals are split so that a hex escape does not take in the letter after it.
    // Districts are expected in their stored form, thus "5" for ca-05.
    const struct {
        const char* code;
        const char* name; // windows-1252
        const char* district;
        const char* email;
    } expected[] = {
        {"ca-sen-a",
         "Sen. Alma Pe\xF1"
         "alosa",
         "", "alma.penalosa@senate.example"},
        {"ca-05", "Rep. In\xE9s Marroqu\xEDn", "5", "ines.marroquin@house.example"},
        {"ca-13", "Rep. Tom Weller", "13", "tom.weller@house.example"},
        {"ca-35",
         "Rep. Ren\xE9"
         "e Dufresne",
         "35", "renee.dufresne@house.example"},
        {"ca-41", "Rep. Bj\xF6rn S\xE6tre", "41", "bjorn.saetre@house.example"},
        {"ak-sen-a",
         "Sen. Nils \xC5"
         "berg",
         "", "nils.aberg@senate.example"},
        {"ak-al",
         "Rep. Mary S\xF8"
         "dal",
         "AL", "mary.sodal@house.example"},
        {"mp-00", "Del. Ana Sablan-Cruz", "AL", "ana.sablancruz@house.example"},
    };
    std::vector<Office> stored = LoadOffices(*db);
    // All 13 are counted, but only the eight listed above are compared field by field.
    EXPECT_EQ(stored.size(), 13u);
    for (const auto& e : expected) {
        auto found = std::find_if(stored.begin(), stored.end(),
                                  [&](const Office& o) { return o.code == e.code; });
        // An ASSERT, since the lines after it read through the iterator, which must not be done at
        // the end of the list.
        ASSERT_NE(found, stored.end()) << e.code;
        EXPECT_EQ(found->name, e.name) << e.code;
        EXPECT_EQ(found->district, e.district) << e.code;
        EXPECT_EQ(found->address, e.email) << e.code;
    }

    // Emptied so that the counts checked next are the crosswalk's alone, not added to those of the
    // offices.
    notes = {};
    ASSERT_TRUE(ImportCrosswalkText(ReadText(RealDistricts), error, false, &notes)) << error;
    EXPECT_FALSE(notes.csv.fromUtf8);
    EXPECT_EQ(notes.paddedLabels, 2u);
    EXPECT_EQ(notes.atLargeLabels, 1u);
    // Zero-padded and at-large labels meet their offices; numbers order by number.
    Campaign campaign;
    // Loaded after both imports: the sets of offices are made from the directory and the crosswalk
    // as stored at this moment.
    ASSERT_TRUE(LoadCampaign(*db, campaign, error)) << error;
    // ZIP code 91711 lies in six districts and gets them all here, after the two senators; the
    // limit of five boxes is applied later, for an action. With no shares they stand by number. MP
    // has no senators and gives one office, and 99999, which is not in the crosswalk, gives the
    // senators only.
    const struct {
        const char* state;
        const char* zip;
        std::vector<std::string> codes;
    } matches[] = {
        {"CA",
         "91711",
         {"ca-sen-a", "ca-sen-b", "ca-05", "ca-13", "ca-28", "ca-31", "ca-35", "ca-41"}},
        {"CA", "95814", {"ca-sen-a", "ca-sen-b", "ca-05"}},
        {"AK", "99501", {"ak-sen-a", "ak-sen-b", "ak-al"}},
        {"MP", "96950", {"mp-00"}},
        {"AK", "99999", {"ak-sen-a", "ak-sen-b"}},
    };
    for (const auto& m : matches) {
        EXPECT_EQ(MemberCodes(campaign.offices, campaign.offices.SetFor(m.state, m.zip)), m.codes)
            << m.state << " " << m.zip;
    }
}

TEST_F(DirectoryImport, TheSummarySaysWhatDoesNotMeetAndWhoLosesABox) {
    // Both streams are used by all the commands of this test. Only out is emptied between them,
    // and err is printed when a command fails.
    std::ostringstream out, err;
    // The qualified name is needed: inside the test, DirectoryImport alone means the fixture
    // class. The command returns 0 when the import is stored.
    ASSERT_EQ(voxserver::DirectoryImport(*db, Imported::Offices, RealOffices, false, out, err), 0)
        << err.str();
    // With no crosswalk stored yet, districts cannot be compared, so the summary says so and lists
    // only what the offices show by themselves: a state without senators.
    EXPECT_EQ(out.str(),
              "imported 13 offices (the directory before is replaced)\n"
              "read as UTF-8 and stored in windows-1252\n"
              "ignored the column \"state_fips\" (not read)\n"
              "lower-cased 1 e-mail address: Tom.Weller@House.example (line 5)\n"
              "district labels: 1 label read without leading zeros (01 as 1), 2 at-large labels "
              "read as AL\n"
              "no crosswalk is stored: roles name the whole-state offices only until one is "
              "imported\n"
              "what does not meet:\n"
              "  1 state with no senators: MP\n");
    // Emptied before each further command, so that the next comparison sees that command's output
    // alone.
    out.str("");
    ASSERT_EQ(voxserver::DirectoryImport(*db, Imported::Crosswalk, RealDistricts, false, out, err),
              0)
        << err.str();
    // Now both sides are stored and compared in both directions: the office ca-52 has no crosswalk
    // row, and CA 44 has a row but no office. For 91711 two senators and six districts make eight
    // offices for five boxes. As there are no shares, the highest numbers, 31, 35 and 41, lose
    // theirs.
    EXPECT_EQ(out.str(),
              "imported 10 ZIP code and district pairs (the crosswalk before is replaced)\n"
              "ignored the column \"state_fips\" (not read)\n"
              "district labels: 2 labels read without leading zeros (01 as 1), 1 at-large label "
              "read as AL\n"
              "what does not meet:\n"
              "  1 office whose district no crosswalk row names: CA 52 (ca-52)\n"
              "  1 crosswalk district with no office: CA 44\n"
              "  1 state with no senators: MP\n"
              "  1 ZIP code in more districts than an action has boxes (5): CA 91711 (6 "
              "districts)\n"
              "offices without a box of the 5:\n"
              "  broadband26, 1 ZIP code: CA 91711 leaves out ca-31 ca-35 ca-41 (no shares)\n"
              "  (the boxes go to the fixed recipients, then to each role in the action's order,\n"
              "  its districts by their share of the ZIP code, then by label, numbers by "
              "number)\n");
    // districts lookup says the same of one ZIP code.
    out.str("");
    // The state is left empty and is found by the ZIP code itself. The districts are listed by
    // number, 5 before 13, which sorting as text would turn round.
    ASSERT_EQ(DistrictsLookup(*db, "91711", "", out, err), 0) << err.str();
    std::string lookup = out.str();
    EXPECT_NE(lookup.find("CA 91711  district 5\nCA 91711  district 13\n"), std::string::npos)
        << lookup;
    EXPECT_NE(lookup.find("  broadband26, 1 ZIP code: CA 91711 leaves out ca-31 ca-35 ca-41 (no "
                          "shares)\n"),
              std::string::npos)
        << lookup;
    out.str("");
    // This ZIP code has no crosswalk row to give its state, so the state has to be named. The
    // answer is still 0: a voter there gets the senators, and that is no error.
    ASSERT_EQ(DistrictsLookup(*db, "99999", "AK", out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "99999: not in the crosswalk; its voters get the whole-state offices of "
                         "their state (such as senators) and the fixed recipients\n"
                         "offices for AK 99999:\n"
                         "  senate  ak-sen-a  Sen. Nils \xC5"
                         "berg\n"
                         "  senate  ak-sen-b  Sen. Ruth Kalluk\n");

    // The demo's files meet each other; a share decides the cut where the crosswalk has one.
    ASSERT_EQ(voxserver::DirectoryImport(*db, Imported::Offices, VOX_DEMO_DIR "/offices.csv", true,
                                         out, err),
              0)
        << err.str();
    // The summary of the offices is dropped unread: the crosswalk in the database is still the
    // earlier one, and the two are not meant to meet until the next import.
    out.str("");
    ASSERT_EQ(voxserver::DirectoryImport(*db, Imported::Crosswalk, VOX_DEMO_DIR "/districts.csv",
                                         true, out, err),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "imported 15 ZIP code and district pairs (the crosswalk before is "
                         "replaced)\n"
                         "the directory and the crosswalk meet\n");
    std::string shared = folder.File("shares.csv");
    // Four rows are added to the demo's 15, which makes the 19 of the summary. They put ZIP code
    // 62705 into two House and two state senate districts, each with its share.
    WriteText(shared, ReadText(VOX_DEMO_DIR "/districts.csv") +
                          "IL,62705,13,0.3\nIL,62705,18,0.7\nIL,62705,S48,0.2\nIL,62705,S50,0.8\n");
    out.str("");
    // The rows already stored are all in the new file, so nothing is removed and the replace flag
    // can stay false.
    ASSERT_EQ(voxserver::DirectoryImport(*db, Imported::Crosswalk, shared, false, out, err), 0)
        << err.str();
    // One office more than there are boxes matches 62705. S48, with a share of 0.2, gives way to
    // S50 with 0.8. By label alone S48 would have come first and kept its box, so the share is
    // what decided.
    EXPECT_EQ(out.str(), "imported 19 ZIP code and district pairs (the crosswalk before is "
                         "replaced)\n"
                         "the directory and the crosswalk meet\n"
                         "offices without a box of the 5:\n"
                         "  broadband26, 1 ZIP code: IL 62705 leaves out il-ss48\n"
                         "  (the boxes go to the fixed recipients, then to each role in the "
                         "action's order,\n"
                         "  its districts by their share of the ZIP code, then by label, numbers "
                         "by number)\n");
}

TEST_F(DirectoryImport, AnImportThatRemovesMostOfWhatIsStoredNeedsReplace) {
    std::string error;
    ASSERT_TRUE(ImportOfficesText(ReadText(VOX_DEMO_DIR "/offices.csv"), error)) << error;
    ASSERT_TRUE(ImportCrosswalkText(ReadText(VOX_DEMO_DIR "/districts.csv"), error)) << error;
    std::string demo = ReadText(VOX_DEMO_DIR "/offices.csv");
    // Cutting at an office's code leaves whole lines before it only because the code is the first
    // cell of its line.
    std::string firstFive = demo.substr(0, demo.find("il-ss50")); // 5 of 10 stay
    std::string firstFour = demo.substr(0, demo.find("il-ss48")); // 4 of 10 stay
    // What counts is how many stored offices are missing from the new file, not how many it has: 6
    // of 10 is more than half and refused, 5 of 10 is not. One new office in place of ten counts
    // as 10 removed.
    const struct {
        std::string text;
        bool replace;
        const char* error; // "" when stored
    } cases[] = {
        {firstFour, false,
         "the new directory would remove 6 of the 10 stored offices; give --replace to replace "
         "them"},
        {std::string(OfficesHeader) + "z1,Rep. Z,house,IL,13,z@house.example,\n", false,
         "the new directory would remove 10 of the 10 stored offices; give --replace to replace "
         "them"},
        {firstFive, false, ""}, // half is not more than half
        {demo, false, ""},
        {firstFour, true, ""},
    };
    for (const auto& c : cases) {
        // Each case begins from the full demo directory again. The flag is needed, as a case
        // before may have left offices that the demo's file would mostly remove.
        ASSERT_TRUE(ImportOfficesText(demo, error, true)) << error;
        bool stored = ImportOfficesText(c.text, error, c.replace);
        EXPECT_EQ(stored, c.error[0] == '\0') << c.text;
        // A refusal must give the exact numbers and leave all ten offices stored.
        if (!stored) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(CountRows(*db, "offices"), 10);
        }
    }
    // One of the 15 pairs is in the new file, so 14 would go. The crosswalk keeps the same rule as
    // the offices, counted in rows.
    EXPECT_FALSE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\n", error));
    EXPECT_EQ(error, "the new crosswalk would remove 14 of the 15 stored rows; give --replace to "
                     "replace them");
    EXPECT_EQ(CountRows(*db, "zip_districts"), 15);
    // Rows written otherwise but meaning the same are kept, not removed.
    std::string padded = "state,zip5,district\n";
    // Writes the stored rows out again with a zero before each number, 13 as 013. Labels with S
    // stay as they are, since a zero there would make another label.
    for (const ZipDistrict& row : LoadCrosswalk(*db)) {
        padded += row.state + "," + row.zip5 + "," +
                  (row.district[0] == 'S' ? row.district : "0" + row.district) + "\n";
    }
    // Without the replace flag this passes only if the labels are compared in their stored form.
    // Compared as written, 13 and 013 would differ and the rows would count as removed.
    EXPECT_TRUE(ImportCrosswalkText(padded, error)) << error;
    EXPECT_TRUE(ImportCrosswalkText("state,zip5,district\nIL,62704,13\n", error, true)) << error;
    EXPECT_EQ(CountRows(*db, "zip_districts"), 1);
}

// Offices of IL: two senators, three House districts, one state senate district.
OfficeDirectory SampleDirectory() {
    // The senators are listed as s-b before s-a, and the House districts out of order, so that a
    // result in the right order cannot come from the input's order.
    std::vector<Office> offices = {
        {"s-b", "Sen. B", "senate", "IL", "", "b@s.example", ""},
        {"s-a", "Sen. A", "senate", "IL", "", "a@s.example", ""},
        {"h13", "Rep. Thirteen", "house", "IL", "13", "h13@h.example", ""},
        {"h18", "Rep. Eighteen", "house", "IL", "18", "h18@h.example", ""},
        {"h7", "Rep. Seven", "house", "IL", "7", "h7@h.example", ""},
        {"ss48", "State Sen. 48", "state-senate", "IL", "S48", "", "https://ss48.example/"},
        {"o-a", "Sen. Ohio", "senate", "OH", "", "o@s.example", ""},
    };
    // The rows serve different checks: 62704 has a clear order by share, 62701 and 62702 have the
    // same single district, 60601 has three House districts, and 45402 lies in a district for
    // which there is no office.
    std::vector<ZipDistrict> crosswalk = {
        {"IL", "62704", "18", 0.36}, {"IL", "62704", "13", 0.64}, {"IL", "62704", "S48", 1},
        {"IL", "62701", "13", 1},    {"IL", "62702", "13", 1},    {"IL", "60601", "7", 0.2},
        {"IL", "60601", "13", 0.3},  {"IL", "60601", "18", 0.5},  {"OH", "45402", "10", 1},
    };
    return OfficeDirectory(offices, crosswalk);
}

TEST(OfficeMatch, StateAndZipGiveTheVotersOfficesInAStableOrder) {
    OfficeDirectory directory = SampleDirectory();
    // Whole-state offices first, then by the district's share of the ZIP code.
    int set = directory.SetFor("IL", "62704");
    // The two senators come first, by code. Then the shares decide: S48 with 1, district 13 with
    // 0.64 and district 18 with 0.36.
    EXPECT_EQ(MemberCodes(directory, set),
              (std::vector<std::string>{"s-a", "s-b", "ss48", "h13", "h18"}));
    // The nine-digit form counts by its first five digits, whether a hyphen or a blank follows
    // them.
    EXPECT_EQ(directory.SetFor("IL", "62704-1234"), set);
    EXPECT_EQ(directory.SetFor("IL", "62704 1234"), set);
    // Voters who share their offices share one set.
    EXPECT_EQ(directory.SetFor("IL", "62701"), directory.SetFor("IL", "62702"));
    EXPECT_NE(directory.SetFor("IL", "62701"), set);
    // District 10 of Ohio has no office in the directory, so only the senator is left. A district
    // without an office is passed over and does not make the voter unknown.
    EXPECT_EQ(MemberCodes(directory, directory.SetFor("OH", "45402")),
              std::vector<std::string>{"o-a"});
    // Numeric labels order by number where shares tie: 7 before 13 before 18.
    std::vector<Office> offices = directory.Offices();
    // The same offices with a crosswalk whose shares are all 0, as when a file gives none. That
    // makes every district of 60602 a tie, and the label alone decides.
    OfficeDirectory even(offices, {{"IL", "60602", "18", 0},
                                   {"IL", "60602", "13", 0},
                                   {"IL", "60602", "7", 0},
                                   {"IL", "60602", "S48", 0}});
    // By text, 13 would stand before 7. Labels that are no numbers follow them, so S48 is last
    // here, while with its share of 1 it came before the House.
    EXPECT_EQ(MemberCodes(even, even.SetFor("IL", "60602")),
              (std::vector<std::string>{"s-a", "s-b", "h7", "h13", "h18", "ss48"}));
}

TEST(OfficeMatch, AKnownStateWithoutItsZipCodeGetsTheWholeStateOffices) {
    OfficeDirectory directory = SampleDirectory();
    // A ZIP code that is missing, malformed or of another state takes away only the district
    // offices. The state decides whether there is anything to give: one without offices, an empty
    // one and one that is no state code all lead to Unknown.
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
        // An empty list in the table means Unknown, not a set without members, so the two are
        // checked in different ways.
        if (c.expected.empty()) {
            EXPECT_EQ(set, OfficeDirectory::Unknown) << c.state << c.zip;
        } else {
            // An ASSERT, because MemberCodes would turn Unknown into an empty list and hide what
            // really went wrong.
            ASSERT_NE(set, OfficeDirectory::Unknown) << c.state << c.zip;
            EXPECT_EQ(MemberCodes(directory, set), c.expected) << c.state << c.zip;
        }
    }
    // Voters whose offices are the same get the same set, even when one gave an unlisted ZIP code
    // and the other none.
    EXPECT_EQ(directory.SetFor("IL", "99999"), directory.SetFor("IL", "")) << "one shared set";
}

// Writes each entry in its feed form, name, code and tick with '~' between them, so that order,
// wording and ticks are compared together.
std::vector<std::string> Entries(const std::vector<RecipientEntry>& entries) {
    std::vector<std::string> texts;
    for (const RecipientEntry& entry : entries) {
        texts.push_back(FeedEntry(entry));
    }
    return texts;
}

TEST(OfficeMatch, RolesExpandWithinFiveBoxesAndFixedOnesStay) {
    OfficeDirectory directory = SampleDirectory();
    // A role has no name and carries its chamber in braces where a fixed recipient has its code.
    // The last entry names the office h13 directly, under a name other than the directory's, so
    // the result shows which of the two was used.
    RecipientEntry senate{"", "{senate}", true}, house{"", "{house}", true},
        state{"", "{state-senate}", false}, paper{"The Ledger", "paper1", false},
        fixed{"Rep. V", "h13", true};
    // Each office found for a role takes over the role's tick, so ss48 comes out with 0. The
    // paper, two senators, two House members and ss48 make six; the five boxes go to the paper and
    // then to the roles in their order, and state-senate, the last, gets none. For 60601 the
    // shares 0.5, 0.3 and 0.2 put h18 before h13 and h7.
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
        // The state is IL throughout, so the ZIP code alone changes the set. An unknown or empty
        // one still gives the senators, and a role that finds no office simply leaves no entry.
        EXPECT_EQ(Entries(TailorRecipients(c.entries, directory, directory.SetFor("IL", c.zip))),
                  c.expected)
            << c.zip;
    }
}

TEST(CampaignFile, ReadsRolesBesideFixedRecipients) {
    CampaignFile file;
    std::string error;
    // Blanks around the '~' are allowed, as the second role shows. Inside the braces they are not,
    // which is one of the refusals below.
    ASSERT_TRUE(ParseCampaignFile("[action r26]\ntitle = T\nrecipient = {senate}~1\n"
                                  "recipient = {state-senate} ~ 0\nrecipient = Ed~paper1~0\n",
                                  file, error))
        << error;
    // Refers into file, which the refusals below parse into again, so it must not be read after
    // these checks.
    const std::vector<RecipientEntry>& entries = file.items[0].recipients;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].IsRole());
    // The chamber is given without its braces, in the form in which an office's own chamber is
    // written.
    EXPECT_EQ(entries[0].Chamber(), "senate");
    EXPECT_TRUE(entries[0].checked);
    EXPECT_FALSE(entries[2].IsRole());
    // A role needs its closing brace, a chamber word between the braces and a tick of 0 or 1.
    // Capitals and blanks in the word are refused, as no office's chamber could match them. The
    // same role may not come twice, even with another tick, since both would stand for the same
    // offices.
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
        // Each case is put into an action that is otherwise complete, so that the recipient line
        // is the only reason to refuse it.
        EXPECT_FALSE(
            ParseCampaignFile(std::string("[action r26]\ntitle = T\n") + c.line, file, error))
            << c.line;
        // Searched for anywhere in the message, since the parser may put more around the expected
        // words.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
    }
}

} // namespace
} // namespace voxserver
