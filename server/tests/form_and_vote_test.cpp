/*
 * Checks the path of a vote through the server's text handling without a server or a database.
 * Form bodies are decoded into fields, then bodies built the way the program builds them go
 * through ReadVote against a campaign held in memory, and finally the replies are read back as the
 * program reads them. Most intake cases start from a body that is accepted and alter or append one
 * thing, so the outcome can be put down to that change. Malformed input must be refused, whereas a
 * recipient the voter was not offered is only dropped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/form_body.h"
#include "test_server.h"
#include "text/web_text.h"
#include "vote_fixture.h"
#include "votes/vote_intake.h"
#include "web/web_pages.h"

namespace voxserver {
namespace {

// Builds the in-memory campaign from the demo file: items get ids 1, 2 and so on in file order,
// and recipients are keyed by their code.
Campaign DemoServed() {
    Campaign campaign;
    CampaignFile file = DemoCampaign();
    int64_t id = 1;
    for (const CampaignItem& item : file.items) {
        campaign.items.push_back({id++, item});
    }
    for (const Recipient& recipient : file.recipients) {
        campaign.directory[recipient.code] = recipient;
    }
    return campaign;
}

// The empty piece between the two ampersands is skipped, while "c=" counts as a field with an
// empty value, hence three fields.
TEST(FormBody, DecodesEscapesAndPlus) {
    std::vector<FormField> fields;
    std::string error;
    ASSERT_TRUE(DecodeForm("a=Jane%20Doe%2C%20Apt%2E&b=x+y&&c=", fields, error)) << error;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].value, "Jane Doe, Apt.");
    EXPECT_EQ(fields[1].value, "x y");
    EXPECT_EQ(fields[2].name, "c");
    EXPECT_EQ(fields[2].value, "");
}

TEST(FormBody, RejectsMalformedPieces) {
    // In order: an escape cut short, one that is not hexadecimal, a bare percent sign, an empty
    // name, a piece without an equals sign, an encoded NUL, and a bad escape in the name instead
    // of the value.
    for (const char* body : {"a=%4", "a=%zz", "a=%", "=x", "novalue", "a=%00", "%zz=1"}) {
        std::vector<FormField> fields;
        std::string error;
        EXPECT_FALSE(DecodeForm(body, fields, error)) << body;
    }
}

TEST(VoteIntake, ReadsTheProgramsBody) {
    Campaign campaign = DemoServed();
    const CampaignItem& water = campaign.items[0].item;
    Activist activist = SampleActivist();
    bool checked[5] = {true, false, true, true, false};
    std::string body = ProgramVoteBody(water, activist, 1, checked, "Line one\r\nline two",
                                       "bob@example.org\r\nann@example.org\r\n");
    VoteIntake intake = ReadVote(body, campaign);
    ASSERT_EQ(intake.status, IntakeStatus::Ready) << intake.problem << "\n" << body;
    const VoteSubmission& vote = intake.vote;
    EXPECT_EQ(vote.email, "jane.doe@example.org");
    EXPECT_EQ(vote.hon, "Ms.");
    EXPECT_EQ(vote.apt, "Apt. 4/B");
    EXPECT_EQ(vote.phone, "+1 217 555 0100");
    EXPECT_EQ(vote.vote, "Yes");
    EXPECT_EQ(vote.questionCode, "water26");
    EXPECT_EQ(vote.comments, "Line one\r\nline two");
    // Recipients come back as zero-based positions in the action's list, so ticks in boxes 1, 3
    // and 4 give 0, 2 and 3.
    EXPECT_EQ(vote.recipients, (std::vector<size_t>{0, 2, 3}));
    // The addresses were sent with bob first and come back sorted; the line break after the last
    // one adds no empty friend.
    EXPECT_EQ(vote.friends, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    EXPECT_TRUE(vote.FromProgram());
}

TEST(VoteIntake, RefusesFieldsThatDoNotCheck) {
    Campaign campaign = DemoServed();
    Activist activist = SampleActivist();
    bool none[5] = {};
    std::string good = ProgramVoteBody(campaign.items[0].item, activist, 0, none);
    // The unaltered body has to pass first, or the refusals below would prove nothing.
    ASSERT_EQ(ReadVote(good, campaign).status, IntakeStatus::Ready);
    // Works on a copy of the good body and changes the first match only. The check on the position
    // catches a case whose text no longer occurs in the body, which would otherwise test nothing.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string body = good;
        size_t at = body.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return body.replace(at, from.size(), to);
    };
    const struct {
        std::string body;
        const char* why;
    } cases[] = {
        {replace("email=jane", "email=ja%20ne"), "address with a blank"},
        {replace("email=jane%2Edoe@example%2Eorg", "email="), "no address"},
        {replace("hon=Ms.", "hon=Sir"), "unknown honorific"},
        {replace("first=Jane", "first="), "missing first name"},
        {replace("first=Jane", "first=Ja%0Ane"), "line break in a name"},
        {replace("state=IL", "state=ZZ"), "unknown state"},
        {replace("vote=No", "vote=Maybe"), "neither Yes nor No"},
        {replace("qnum=water26", "qnum=wat%20er"), "question code with a blank"},
        {replace("vote=No", "vote=No&vote=Yes"), "field given twice"},
        {replace("vote=No", "vote=No&comments=" + std::string(CommentsMax + 1, 'x')),
         "comments too long"},
        {replace("first=Jane", "first=" + std::string(128, 'J')), "name over 127"},
        {replace("vote=No", "vote=%zz"), "broken escape"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadVote(c.body, campaign).status, IntakeStatus::Malformed) << c.why;
    }
    // A well-formed code that no action has gets a status of its own, apart from Malformed.
    EXPECT_EQ(ReadVote(replace("qnum=water26", "qnum=gone"), campaign).status,
              IntakeStatus::UnknownQuestion);
    // The District of Columbia and the five inhabited territories are places a voter lives.
    for (const char* state : {"DC", "AS", "GU", "MP", "PR", "VI"}) {
        VoteIntake intake = ReadVote(replace("state=IL", std::string("state=") + state), campaign);
        EXPECT_EQ(intake.status, IntakeStatus::Ready) << state << ": " << intake.problem;
    }
}

// The comment box holds 4,999 characters: a vote with that many is taken, one with more is not.
TEST(VoteIntake, TakesTheLongestCommentsTheProgramSends) {
    Campaign campaign = DemoServed();
    Activist activist = SampleActivist();
    bool none[5] = {};
    // The line break counts as two characters: 4997 + 2 is exactly 4999, the longest accepted. The
    // 5000 below is the first length over it.
    std::string longest = std::string(4997, 'x') + "\r\n";
    VoteIntake taken = ReadVote(
        ProgramVoteBody(campaign.items[0].item, activist, 1, none, longest.c_str()), campaign);
    ASSERT_EQ(taken.status, IntakeStatus::Ready) << taken.problem;
    EXPECT_EQ(taken.vote.comments.size(), 4999u);
    std::string over(5000, 'x');
    VoteIntake refused = ReadVote(
        ProgramVoteBody(campaign.items[0].item, activist, 1, none, over.c_str()), campaign);
    EXPECT_EQ(refused.status, IntakeStatus::Malformed);
    EXPECT_EQ(refused.problem, "comments are too long");
}

// A code the action does not offer this voter is dropped, never forwarded; the vote stands.
TEST(VoteIntake, DropsRecipientsNotOfferedToTheVoter) {
    Campaign campaign = DemoServed();
    Activist activist = SampleActivist();
    bool first[5] = {true, false, false, false, false};
    // The base body ticks only the first entry, so position 0 must be the sole recipient left in
    // each case, whatever the appended fields ask for.
    std::string good = ProgramVoteBody(campaign.items[0].item, activist, 0, first);
    const struct {
        std::string extra;
        std::vector<std::string> dropped;
    } cases[] = {
        {"&gov1=checked&sen2=yes", {"gov1", "sen2"}}, // not offered; offered but not "checked"
        {"&xsub1=sen1", {"sen1"}},                    // xsub1 naming another entry
        {"&paper1=checked", {"paper1"}},              // entry 4 sent as a field name
        {"&xsub2=paper1", {"paper1"}},                // the action has no fifth entry
    };
    for (const auto& c : cases) {
        VoteIntake intake = ReadVote(good + c.extra, campaign);
        ASSERT_EQ(intake.status, IntakeStatus::Ready) << c.extra << ": " << intake.problem;
        EXPECT_EQ(intake.vote.dropped, c.dropped) << c.extra;
        EXPECT_EQ(intake.vote.recipients, std::vector<size_t>{0}) << c.extra;
    }
}

TEST(VoteIntake, AcceptsEntryFourAsXsub1) {
    Campaign campaign = DemoServed();
    Activist activist = SampleActivist();
    bool fourth[5] = {false, false, false, true, false};
    VoteIntake intake =
        ReadVote(ProgramVoteBody(campaign.items[0].item, activist, 1, fourth), campaign);
    ASSERT_EQ(intake.status, IntakeStatus::Ready) << intake.problem;
    // The fourth entry's tick travels in the xsub1 field instead of one named after its code, and
    // intake must turn it back into position 3.
    EXPECT_EQ(intake.vote.recipients, std::vector<size_t>{3});
}

// What the program does with the reply body: a CR at positions 1..17 followed by LF, then the
// message with its markup stripped.
std::string ProgramReads(const std::string& body) {
    // For a body starting "OK" and a line break, the CR is at 2 and the message begins at 4. The
    // first character must not be D or d, since that is how a feed is recognised.
    size_t cr = body.find('\r');
    EXPECT_TRUE(cr >= 1 && cr <= 17 && cr + 1 < body.size() && body[cr + 1] == '\n') << body;
    EXPECT_NE(body[0], 'D');
    EXPECT_NE(body[0], 'd');
    std::string message = body.substr(cr + 2);
    // Both buffers are zero-filled and have room for twice the message plus a terminator, so the
    // copied text is already a closed C string when StripMarkup gets it.
    std::vector<char> text(2 * message.size() + 1, '\0'), scratch(2 * message.size() + 1, '\0');
    std::copy(message.begin(), message.end(), text.begin());
    StripMarkup(text.data(), scratch.data());
    return text.data();
}

TEST(VoteReplies, AreFramedForTheProgram) {
    Campaign campaign = DemoServed();
    VoteSubmission vote;
    // The name carries markup on purpose: the reply must turn it into Jo(b), or the program's
    // stripping would swallow part of it.
    vote.first = "Jo<b>";
    vote.vote = "Yes";
    const CampaignItem& water = campaign.items[0].item;
    vote.offered = water.recipients;
    // Positions 0 and 2 are looked up in the offered list and must appear in the reply as the
    // names of the first and third recipients.
    vote.recipients = {0, 2};
    std::string stored = ProgramReads(ProgramReply(VoteReply::Stored, vote, &water));
    EXPECT_NE(stored.find("Thank you, Jo(b). Your Yes vote on \"" + water.title), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("forwarded to Senator Jane Roe and Rep. Ana Ortiz."), std::string::npos)
        << stored;
    EXPECT_LT(stored.size(), 1024u);
    EXPECT_NE(ProgramReads(ProgramReply(VoteReply::Duplicate, vote, &water)).find("already voted"),
              std::string::npos);
    // These two replies are made without an action, hence the null pointer; the framing checks
    // inside ProgramReads are the whole test here.
    ProgramReads(ProgramReply(VoteReply::Closed, vote, nullptr));
    ProgramReads(ProgramReply(VoteReply::Malformed, vote, nullptr));
}

} // namespace
} // namespace voxserver
