// The routines the commands and the administration pages share: an item's refusals at their
// fields, an item saved and published from a form, a directory file imported from its bytes with
// its refusal in parts, a release upload checked as publish-version checks a file, and the audit
// trail every change writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "campaign/action_preview.h"
#include "campaign/campaign_store.h"
#include "campaign/directory_upload.h"
#include "campaign/release_upload.h"
#include "server_process.h"
#include "storage/audit.h"
#include "test_server.h"

namespace voxserver {

// Exercises the campaign editing routines directly, then runs the voxserver commands on the same
// kind of database to show that both behave alike. The first tests need no database: they check an
// item's fields, the splitting of a CSV refusal and the filling of recipient boxes. The
// CampaignEdits tests start from the published demo campaign and follow a change through stored
// rows, the campaign revision and the audit trail, which must all stay put when a change is
// refused. The PrintTo overloads sit outside the unnamed namespace so that GoogleTest finds them
// by argument-dependent lookup when it prints a failed comparison.
void PrintTo(const FieldError& error, std::ostream* out) {
    *out << error.field << ": " << error.message;
}
// The bars keep empty parts visible: a refusal tied to no line or field prints as
// up.csv|0||message.
void PrintTo(const CsvRefusal& refusal, std::ostream* out) {
    *out << refusal.file << "|" << refusal.line << "|" << refusal.field << "|" << refusal.message;
}

namespace {

// The valid starting point that the tests spoil one way at a time. It has one fixed recipient and
// one role, {house}, whose caption is empty because the office holder's name is filled in for each
// voter.
CampaignItem GoodAction() {
    CampaignItem item;
    item.name = "road27";
    item.title = "Fix the county road";
    item.text = "Should the county repave it?";
    item.recipients = {{"Senator Jane Roe", "sen1", true}, {"", "{house}", true}};
    return item;
}

TEST(ItemFields, EachRefusalIsTiedToItsField) {
    using Change = void (*)(CampaignItem&);
    // The lambdas capture nothing, so they convert to plain function pointers and the cases can
    // stay a simple table. Each change is applied to a fresh GoodAction, so no case sees another's
    // damage.
    const struct {
        Change change;
        std::vector<FieldError> expected;
    } cases[] = {
        {[](CampaignItem& i) { i.name = ""; },
         {{"name", "the question code must be 1 to 15 letters, digits, '-' or '_'"}}},
        {[](CampaignItem& i) { i.name = "message"; },
         {{"name", "a directive word cannot be an action's code"}}},
        {[](CampaignItem& i) { i.title = ""; },
         {{"title", "the title must be 1 to 255 characters on one line"}}},
        {[](CampaignItem& i) { i.title = "two\nlines"; },
         {{"title", "the title must be 1 to 255 characters on one line"}}},
        {[](CampaignItem& i) { i.text = std::string(1664, 'x'); },
         {{"text", "the text must be at most 1663 characters"}}},
        {[](CampaignItem& i) { i.link = "ftp://example.org/"; },
         {{"link", "the link must be an http:// or https:// address of at most 127 characters"}}},
        {[](CampaignItem& i) { i.subject = std::string(201, 's'); },
         {{"subject", "the subject must be at most 200 characters on one line"}}},
        {[](CampaignItem& i) {
             // The recipients are cleared because only actions may have them; left in, they would
             // add a second refusal beside the missing link.
             i.kind = ItemKind::Weblink;
             i.name = "site";
             i.recipients.clear();
         },
         {{"link", "a web link needs its link"}}},
        {[](CampaignItem& i) {
             // The two recipients of GoodAction stay in on purpose. They give a single refusal for
             // the list as a whole, not one for each recipient, and it comes before the one for
             // confirm.
             i.kind = ItemKind::Message;
             i.confirm = true;
         },
         {{"recipients", "only actions have recipients"},
          {"confirm", "only an action's votes are confirmed"}}},
        {[](CampaignItem& i) { i.recipients[0].caption = "0 Senator"; },
         {{"recipient1", "a recipient caption must be non-empty, not begin with 0, hold no '~'"}}},
        {[](CampaignItem& i) { i.recipients[0].code = "email"; },
         {{"recipient1", "recipient code \"email\" is not usable as a field name"}}},
        {[](CampaignItem& i) { i.recipients[1].code = "{House}"; },
         {{"recipient2",
           "the role {House} must name a chamber: lower-case letters, digits and '-'"}}},
        {[](CampaignItem& i) {
             // Recipient fields are numbered from 1, so the entry added after GoodAction's two is
             // recipient3. A duplicate is reported at the later entry, not at the one it repeats.
             i.recipients.push_back({"Again", "sen1", false});
         },
         {{"recipient3", "recipient sen1 is listed twice"}}},
        {[](CampaignItem& i) {
             // The code is well formed, so only the lookup in the directory can refuse it.
             i.recipients.push_back({"Nobody", "nobody9", false});
         },
         {{"recipient3", "recipient nobody9 has no address in the directory"}}},
        {[](CampaignItem& i) {
             // Two recipients plus these four make six, one over the limit. The refusal belongs to
             // the list and not to the sixth entry.
             for (const char* code : {"sen2", "rep1", "gov1", "paper1"}) {
                 i.recipients.push_back({"R", code, false});
             }
         },
         {{"recipients", "an action has at most five recipients"}}},
        // Every field with a problem says so at once, in the order of the form.
        {[](CampaignItem& i) {
             // The second recipient is spoiled before the first, yet recipient1 is expected first:
             // the order comes from the form, not from the order of the changes.
             i.title = "";
             i.link = "not a link";
             i.recipients[1] = {"Someone", "{}x", false};
             i.recipients[0].caption = "";
         },
         {{"title", "the title must be 1 to 255 characters on one line"},
          {"link", "the link must be an http:// or https:// address of at most 127 characters"},
          {"recipient1", "a recipient caption must be non-empty, not begin with 0, hold no '~'"},
          {"recipient2", "recipient code \"{}x\" is not usable as a field name"}}},
    };
    std::map<std::string, Recipient> directory;
    for (const Recipient& recipient : DemoCampaign().recipients) {
        directory[recipient.code] = recipient;
    }
    // The unchanged item has to pass, otherwise its own problems would be mixed into the expected
    // lists below.
    EXPECT_TRUE(CheckItemFields(GoodAction(), &directory).empty());
    for (const auto& c : cases) {
        CampaignItem item = GoodAction();
        c.change(item);
        std::vector<FieldError> found = CheckItemFields(item, &directory);
        // Whole lists are compared, so an extra refusal, a missing one or a different order fails
        // the case.
        ASSERT_EQ(found, c.expected) << (found.empty() ? "none" : found[0].message);
        // The campaign file and the command say the first of them, after the item.
        std::string error;
        // ValidateItem reduces the list to one line. With the title emptied it reads "action
        // road27: the title must be 1 to 255 characters on one line", even where other fields are
        // wrong too.
        EXPECT_FALSE(ValidateItem(item, &directory, error));
        EXPECT_EQ(error, std::string(KindName(item.kind)) + " " + item.name + ": " +
                             c.expected[0].message);
    }
}

TEST(CsvRefusalParts, AreTheFileLineFieldAndMessage) {
    const struct {
        const char* error;
        CsvRefusal parts;
    } cases[] = {
        {"up.csv: line 4: field zip5: \"6270\" is not a five-digit ZIP code",
         {"up.csv", 4, "zip5", "\"6270\" is not a five-digit ZIP code"}},
        {"up.csv: line 3: the quoting is broken", {"up.csv", 3, "", "the quoting is broken"}},
        {"up.csv: line 12: field web_form: the web form has a control character",
         {"up.csv", 12, "web_form", "the web form has a control character"}},
        {"office x1 has the code of one of the campaign's own recipients",
         {"up.csv", 0, "", "office x1 has the code of one of the campaign's own recipients"}},
        {"up.csv: line x: odd", {"up.csv", 0, "", "up.csv: line x: odd"}},
        {"other.csv: line 2: field a: b", {"up.csv", 0, "", "other.csv: line 2: field a: b"}},
    };
    for (const auto& c : cases) {
        // The file in the result is the name passed in, even when the error text does not mention
        // it or names another file.
        EXPECT_EQ(PartCsvRefusal("up.csv", c.error), c.parts) << c.error;
    }
}

TEST(ActionPreview, FillsTheRolesForTheZipWithinFiveBoxes) {
    std::vector<Office> offices;
    std::vector<ZipDistrict> crosswalk;
    std::string error;
    ASSERT_TRUE(ParseOffices(ReadText(VOX_DEMO_DIR "/offices.csv"), "o.csv", offices, error));
    ASSERT_TRUE(ParseCrosswalk(ReadText(VOX_DEMO_DIR "/districts.csv"), "d.csv", crosswalk, error));
    OfficeDirectory directory(offices, crosswalk);
    CampaignItem item = GoodAction();
    // The role stands second and is not ticked. Both facts show in the result: its offices appear
    // at that place in the boxes and take over its unticked state.
    item.recipients = {{"Senator Jane Roe", "sen1", true},
                       {"", "{house}", false},
                       {"Senator Marcus Hale", "sen2", true},
                       {"Rep. Ana Ortiz", "rep1", true}};
    // Joins caption and tick into one string, so that a single comparison covers the order, the
    // names and the ticks.
    auto captions = [](const PreviewBoxes& preview) {
        std::vector<std::string> shown;
        for (const RecipientEntry& box : preview.boxes) {
            shown.push_back(box.caption + (box.checked ? " [x]" : " [ ]"));
        }
        return shown;
    };
    // Two districts share 62704: both representatives find a box beside the three fixed ones.
    std::vector<PreviewBoxes> previews = PreviewRecipients(item, directory, {"IL"}, "62704");
    ASSERT_EQ(previews.size(), 1u);
    // Three fixed recipients and two representatives fill the five boxes exactly, so none is left
    // over.
    EXPECT_EQ(captions(previews[0]),
              (std::vector<std::string>{"Senator Jane Roe [x]", "Rep. Keith Varga [ ]",
                                        "Rep. Mei Tanaka [ ]", "Senator Marcus Hale [x]",
                                        "Rep. Ana Ortiz [x]"}));
    EXPECT_TRUE(previews[0].withoutBox.empty());
    // A fourth fixed recipient leaves one box: the district with the larger share takes it.
    item.recipients.push_back({"Governor Lee Whitfield", "gov1", true});
    previews = PreviewRecipients(item, directory, {"IL"}, "62704");
    // The fixed recipients keep their boxes even though the role comes before two of them in the
    // list: four fixed ones leave one box, il-13 takes it in the role's place, and il-18 is
    // reported as having none.
    EXPECT_EQ(previews[0].boxes.size(), 5u);
    EXPECT_EQ(previews[0].boxes[1].code, "il-13");
    EXPECT_EQ(previews[0].withoutBox, std::vector<std::string>{"il-18"});
    // A voter whose offices are not known sees the fixed recipients alone.
    previews = PreviewRecipients(item, directory, {}, "");
    // With no state given there is still one preview, under an empty state. The role yields no
    // box, which leaves the four fixed recipients.
    EXPECT_EQ(previews[0].state, "");
    EXPECT_EQ(previews[0].boxes.size(), 4u);
}

class CampaignEdits : public ::testing::Test {
  protected:
    // Each test gets its own folder and database. Publishing the demo campaign here records
    // nothing in the audit trail, so the entries a test reads back are those of its own changes.
    void SetUp() override {
        db = OpenOrDie(folder.Db("v"));
        ASSERT_TRUE(PublishDemoCampaign(*db));
    }
    // The audit trail's entries as "actor|address|action|detail", oldest first.
    std::vector<std::string> Audit() {
        std::vector<std::string> entries;
        Statement rows(*db, "SELECT actor, address, action, detail FROM audit ORDER BY id");
        while (rows.Step()) {
            entries.push_back(rows.Text(0) + "|" + rows.Text(1) + "|" + rows.Text(2) + "|" +
                              rows.Text(3));
        }
        return entries;
    }
    // Names the published items in campaign order. An item that is saved but not published, or
    // that was withdrawn, is not among them.
    std::vector<std::string> Published() {
        Campaign campaign;
        std::string error;
        EXPECT_TRUE(LoadCampaign(*db, campaign, error)) << error;
        std::vector<std::string> names;
        for (const PublishedItem& published : campaign.items) {
            names.push_back(published.item.name);
        }
        return names;
    }
    // Declared before db, so that it is destroyed after it: the connection closes before the
    // folder goes.
    TempFolder folder;
    std::unique_ptr<Database> db;
    // The name and address that fill the first two columns of the audit entries made by the
    // routines. The commands record the shell user and "local" there instead.
    const AuditActor editor{"ed", "192.0.2.7"};
};

TEST_F(CampaignEdits, ARefusedItemChangesNothing) {
    // Both numbers are taken before the first refusal and compared after the last, so one check
    // covers all three attempts.
    int64_t revision = CampaignRevision(*db);
    int64_t items = CountRows(*db, "items");
    CampaignItem item = GoodAction();
    item.title = "";
    // True asks for a new item and false for a change to a stored one. That is why the same road27
    // is later refused with false: it was never saved.
    EditOutcome outcome = SaveItem(*db, item, true, editor);
    EXPECT_FALSE(outcome.Ok());
    ASSERT_EQ(outcome.fields.size(), 1u);
    EXPECT_EQ(outcome.fields[0].field, "title");
    // A name taken by another item is refused at the name, with the other problems.
    item.name = "water26";
    outcome = SaveItem(*db, item, true, editor);
    // The title is still empty from the first attempt, so it is refused again beside the name,
    // which comes first as in the form.
    ASSERT_EQ(outcome.fields.size(), 2u);
    EXPECT_EQ(outcome.fields[0], (FieldError{"name", "an item is already named water26"}));
    // Editing an item that is not there is no field's problem.
    outcome = SaveItem(*db, GoodAction(), false, editor);
    EXPECT_TRUE(outcome.fields.empty());
    EXPECT_EQ(outcome.error, "no action is named road27");
    EXPECT_EQ(CountRows(*db, "items"), items);
    EXPECT_EQ(CampaignRevision(*db), revision);
    EXPECT_TRUE(Audit().empty());
}

TEST_F(CampaignEdits, AnItemIsSavedThenPublishedAndEditedInPlace) {
    int64_t revision = CampaignRevision(*db);
    EditOutcome outcome = SaveItem(*db, GoodAction(), true, editor);
    ASSERT_TRUE(outcome.Ok()) << outcome.error;
    StoredItem stored;
    ASSERT_TRUE(LoadItem(*db, "road27", stored));
    // Position 0 marks an item as stored but unpublished, which is why water26 still leads the
    // published list.
    EXPECT_EQ(stored.position, 0) << "a new item waits to be published";
    EXPECT_EQ(stored.item.recipients.size(), 2u);
    EXPECT_EQ(stored.item.recipients[1].code, "{house}");
    EXPECT_EQ(Published().front(), "water26");

    std::string error;
    ASSERT_TRUE(PublishItems(*db, {"road27"}, error, editor)) << error;
    // Publishing puts a new item ahead of those already there, so road27 takes the first place
    // from water26.
    EXPECT_EQ(Published().front(), "road27");
    // Moves water26 back to the front and so puts road27 second. With the item away from the
    // front, the edit below would show a lost place.
    ASSERT_TRUE(ReorderItems(*db, {"water26"}, error, &editor)) << error;
    CampaignItem edited = GoodAction();
    edited.title = "Repave the county road";
    ASSERT_TRUE(SaveItem(*db, edited, false, editor).Ok());
    std::vector<std::string> order = Published();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[1], "road27") << "an edited item keeps its place";
    ASSERT_TRUE(LoadItem(*db, "road27", stored));
    EXPECT_EQ(stored.item.title, "Repave the county road");
    ASSERT_TRUE(WithdrawItems(*db, {"road27"}, error, &editor)) << error;
    // The five changes are create, publish, reorder, edit and withdraw. Each adds one, including
    // the creation of an item that voters cannot see yet.
    EXPECT_EQ(CampaignRevision(*db), revision + 5) << "every change tells the servers";
    // This failed publish comes before the audit comparison, which still expects five entries, so
    // it also shows that a refusal is not recorded.
    EXPECT_FALSE(PublishItems(*db, {"nothing"}, error, editor));
    EXPECT_EQ(error, "no item is named \"nothing\"");
    EXPECT_EQ(Audit(), (std::vector<std::string>{
                           "ed|192.0.2.7|item create|action road27",
                           "ed|192.0.2.7|publish|items: road27",
                           "ed|192.0.2.7|reorder|water26",
                           "ed|192.0.2.7|item edit|action road27",
                           "ed|192.0.2.7|withdraw|road27",
                       }));
}

TEST_F(CampaignEdits, ABadDirectoryFileIsRefusedInPartsAndChangesNothing) {
    // Good files go in first, so that the refused ones have stored offices and districts they
    // could damage.
    ImportOutcome outcome = ImportDirectoryFile(
        *db, Imported::Offices, ReadText(VOX_DEMO_DIR "/offices.csv"), "o.csv", false, editor);
    ASSERT_TRUE(outcome.Ok()) << outcome.error;
    EXPECT_EQ(outcome.stored, 10u);
    outcome = ImportDirectoryFile(*db, Imported::Crosswalk, ReadText(VOX_DEMO_DIR "/districts.csv"),
                                  "d.csv", false, editor);
    ASSERT_TRUE(outcome.Ok()) << outcome.error;
    int64_t revision = CampaignRevision(*db);
    std::vector<Office> offices = LoadOffices(*db);
    std::vector<ZipDistrict> crosswalk = LoadCrosswalk(*db);

    std::string badOffices = "code,name,chamber,state,district,email\n"
                             "il-13,Rep. Keith Varga,house,IL,13,keith.varga@house.example\n"
                             "il-18,Rep. Mei Tanaka,house,IL,18,not-an-address\n";
    outcome =
        ImportDirectoryFile(*db, Imported::Offices, badOffices, "new offices.csv", true, editor);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.stored, 0u);
    EXPECT_EQ(outcome.refusal, (CsvRefusal{"new offices.csv", 3, "email",
                                           "\"not-an-address\" is not an e-mail address"}));
    outcome = ImportDirectoryFile(*db, Imported::Crosswalk,
                                  "state,zip5,district\nIL,62704,13\nIL,6270,13\n", "z.csv", true,
                                  editor);
    EXPECT_EQ(outcome.refusal,
              (CsvRefusal{"z.csv", 3, "zip5", "\"6270\" is not a five-digit ZIP code"}));
    // Refused by the database's rules after every line was read: no line, no field.
    outcome = ImportDirectoryFile(
        *db, Imported::Offices,
        "code,name,chamber,state,district,email\nsen1,Sen. X,senate,IL,,x@senate.example\n",
        "own.csv", true, editor);
    EXPECT_EQ(outcome.refusal.line, 0);
    EXPECT_EQ(outcome.refusal.message,
              "office sen1 has the code of one of the campaign's own recipients; give it another");

    // The refused files must leave revision, offices and districts as the good imports left them.
    // The audit trail likewise still lists just those two imports.
    EXPECT_EQ(CampaignRevision(*db), revision);
    EXPECT_EQ(LoadOffices(*db).size(), offices.size());
    EXPECT_EQ(LoadOffices(*db).back().code, offices.back().code);
    EXPECT_EQ(LoadCrosswalk(*db).size(), crosswalk.size());
    EXPECT_EQ(Audit(), (std::vector<std::string>{"ed|192.0.2.7|recipients import|10 offices",
                                                 "ed|192.0.2.7|districts import|15 rows"}));
}

TEST_F(CampaignEdits, AnUploadedReleaseIsRefusedAsTheCommandRefusesItsFile) {
    // The command's refusal of a file names its path; the upload's names the file as uploaded.
    std::string path = folder.File("voxnew.exe");
    // The text starts with the MZ mark of a Windows program but holds no program. The same bytes
    // go to the command and to the upload, so the two refusals can be compared.
    WriteText(path, "MZ-not-really-a-program");
    int status = 0;
    std::string errors = folder.File("err");
    RunVoxserver({"publish-version", "1.10", path, "--authority",
                  "/etc/ssl/certs/ca-certificates.crt", "--db", folder.Db("v")},
                 status, errors);
    EXPECT_NE(status, 0);
    std::string said = ReadText(errors);
    // Makes sure that the command refused this file, and not its options or the database, before
    // its words serve as the model for the upload.
    ASSERT_TRUE(said.starts_with("voxserver: not published: " + path + " ")) << said;

    // The upload is given the full path as its file name, and the same authority file is trusted,
    // so that the two messages can match letter for letter.
    ReleaseUpload upload{"1.10", path, "MZ-not-really-a-program", ""};
    ReleaseTrust trust{"", "/etc/ssl/certs/ca-certificates.crt"};
    std::string error;
    EXPECT_FALSE(PublishUploadedRelease(*db, upload, trust, editor, error));
    // The routine returns the bare message; the command puts its own name in front and ends the
    // line.
    EXPECT_EQ("voxserver: " + error + "\n", said);
    upload.version = "1 10";
    EXPECT_FALSE(PublishUploadedRelease(*db, upload, trust, editor, error));
    // The file is still no program, yet the refusal is about the version, so the version is
    // checked first.
    EXPECT_EQ(error, "a version is 1 to 15 letters, digits, '.', '-' or '_'");
    EXPECT_TRUE(ListReleases(*db).empty());
    EXPECT_TRUE(Audit().empty());
}

TEST_F(CampaignEdits, TheCommandsWriteTheAuditTrailAsTheShellUser) {
    std::string location = folder.Db("v");
    // The order matters: notice has to be published before it can be withdrawn, and the later
    // reorder is refused because it is no longer published.
    const struct {
        std::vector<std::string> words;
        bool changes;
    } commands[] = {
        {{"publish", "--kind", "message", "--name", "notice", "--title", "Closed Monday"}, true},
        {{"reorder", "rail26"}, true},
        {{"withdraw", "notice"}, true},
        {{"recipient", "sen9", "--name", "Senator Nine", "--address", "nine@senate.example"}, true},
        {{"recipients", "import", VOX_DEMO_DIR "/offices.csv"}, true},
        {{"districts", "import", VOX_DEMO_DIR "/districts.csv"}, true},
        // Refused: nothing is changed, nothing is recorded.
        {{"reorder", "notice"}, false},
        {{"districts", "import", VOX_DEMO_DIR "/campaign.vox"}, false},
    };
    for (const auto& command : commands) {
        std::vector<std::string> words = command.words;
        words.insert(words.end(), {"--db", location});
        int status = 0;
        RunVoxserver(words, status);
        // A status of 0 means that the process exited normally with code 0, so a crash counts as a
        // refusal and fails the cases expected to change something.
        EXPECT_EQ(status == 0, command.changes) << words[0] << " " << words[1];
    }
    std::string as = ShellUser() + "|local|";
    // Six entries for the six commands that changed something, none for the two refused. The
    // publish command also lists recipients, and the list is empty here because a message has
    // none.
    EXPECT_EQ(Audit(), (std::vector<std::string>{
                           as + "publish|items: notice; recipients: ",
                           as + "reorder|rail26",
                           as + "withdraw|notice",
                           as + "recipient|sen9",
                           as + "recipients import|10 offices",
                           as + "districts import|15 rows",
                       }));
}

} // namespace
} // namespace voxserver
