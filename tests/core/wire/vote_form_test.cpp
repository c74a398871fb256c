/*
 * Compares the form body, the POST request and the web link made from a vote with the exact text
 * expected. Jane and Posting supply a complete default input, the tests change some of its fields,
 * and Body builds the text while watching the bytes behind the buffer. Capacities include the
 * terminating zero, and a buffer one byte too small must make a builder return 0. VoteFormInput
 * holds bare pointers, so what a test points it at must live until the body is built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wire/vote_form.h"
#include "text/bounded_text.h"

namespace {
constexpr char HostPort[] = "www.narvel.org:80";

// The values mix bytes that get percent-encoded (dot, space, quote, slash) with bytes sent as they
// are (the hyphens in phone, the @ in email). hon is a digit that the body replaces by a title:
// "2" is sent as "Ms.".
Activist Jane() {
    Activist a{};
    CopyText(a.email, "jane.doe@example.com");
    CopyText(a.hon, "2");
    CopyText(a.first, "Jane");
    CopyText(a.last, "O'Doe");
    CopyText(a.addr, "12 Elm St.");
    CopyText(a.apt, "4/B");
    CopyText(a.city, "Arlington");
    CopyText(a.state, "VA");
    CopyText(a.zip5, "22204");
    CopyText(a.phone, "703-555-0100");
    return a;
}

// The contact pairs of Jane with the hon value given, as the body starts.
std::string JanePairs(const char* hon) {
    // hon goes in unencoded: the dot of "Ms." is sent bare, while the dots in the other fields
    // become %2E.
    return std::string("email=jane%2Edoe@example%2Ecom&hon=") + hon +
           "&first=Jane&last=O%27Doe&addr=12%20Elm%20St%2E&apt=4%2FB&city=Arlington&state=VA"
           "&zip5=22204&phone=703-555-0100&";
}

// Keeps the address of contact, which must outlive the result. What is not set here is zero, so no
// recipient is checked; the null Friends leaves the friends pair out altogether.
VoteFormInput Posting(const Activist& contact) {
    VoteFormInput input{};
    input.Contact = &contact;
    input.VoteChoice = 1;
    input.QuestionCode = "q101";
    const char* codes[RecipientTotal] = {"sen1", "sen2", "hse", "paper", "tv"};
    for (int k = 0; k < RecipientTotal; ++k)
        input.RecipientCode[k] = codes[k];
    input.Posting = true;
    input.Comments = "Vote no.";
    input.Friends = nullptr;
    input.QLink = "http://www.narvel.org/a/101.php";
    return input;
}

// Builds the body into a buffer of exactly VoteBodyCapacity bytes (checking the rest of a
// larger block stays untouched).
std::string Body(const VoteFormInput& input) {
    size_t capacity = VoteBodyCapacity(input);
    std::vector<char> buffer(capacity + 16, '\x7F');
    size_t length = BuildVoteBody(buffer.data(), capacity, input);
    EXPECT_GT(length, 0u);
    // The returned length leaves out the terminating zero, which must be the first zero byte in
    // the buffer.
    EXPECT_EQ(length, strnlen(buffer.data(), capacity));
    for (size_t i = capacity; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x7F') << "byte " << i;
    return std::string(buffer.data(), length);
}

constexpr char QLinkPair[] = "qlink=http%3A%2F%2Fwww%2Enarvel%2Eorg%2Fa%2F101%2Ephp&";
constexpr char Tail[] = "tref=voxmain&lf=1";
} // namespace

TEST(VoteBody, Honorifics) {
    struct Case {
        const char* hon;
        const char* sent;
    };
    // '/' is the byte just before '0', so it tries the lower edge of the digits. A value without a
    // title still sends the hon pair, but empty.
    const Case cases[] = {{"0", "Mr."}, {"1", "Mrs."}, {"2", "Ms."}, {"3", "Miss"},
                          {"4", "Dr."}, {"9", ""},     {"", ""},     {"/", ""}};
    for (const Case& c : cases) {
        Activist contact = Jane();
        CopyText(contact.hon, c.hon);
        VoteFormInput input = Posting(contact);
        std::string body = Body(input);
        // The prefix runs past hon to the '&' after phone, so a title of the wrong length shifts
        // what follows and fails.
        EXPECT_EQ(body.substr(0, JanePairs(c.sent).size()), JanePairs(c.sent)) << c.hon;
    }
}

TEST(VoteBody, TableOfCases) {
    Activist jane = Jane();
    struct Case {
        const char* name;
        void (*adjust)(VoteFormInput&);
        std::string afterContact;
    };
    const Case cases[] = {
        {"all boxes unchecked: qnum straight to comments", [](VoteFormInput&) {},
         std::string("vote=Yes&qnum=q101&comments=Vote%20no%2E&") + QLinkPair + Tail},
        {"every box checked",
         [](VoteFormInput& in) {
             // The first three codes become names with the value "checked"; the last two become
             // the values of the fixed names xsub1 and xsub2.
             for (bool& checked : in.RecipientChecked)
                 checked = true;
         },
         std::string("vote=Yes&qnum=q101&sen1=checked&sen2=checked&hse=checked&xsub1=paper"
                     "&xsub2=tv&comments=Vote%20no%2E&") +
             QLinkPair + Tail},
        {"box 2 not created, boxes 1, 3 and 5 checked, vote No",
         [](VoteFormInput& in) {
             in.VoteChoice = 0;
             // An unchecked box sends nothing, and xsub2 keeps its number although xsub1 is
             // absent.
             in.RecipientChecked[0] = in.RecipientChecked[2] = in.RecipientChecked[4] = true;
         },
         std::string("vote=No&qnum=q101&sen1=checked&hse=checked&xsub2=tv&comments=Vote%20no%2E&") +
             QLinkPair + Tail},
        {"empty comments are still sent", [](VoteFormInput& in) { in.Comments = ""; },
         std::string("vote=Yes&qnum=q101&comments=&") + QLinkPair + Tail},
        {"comments of spaces, dots and line breaks: every byte encoded",
         [](VoteFormInput& in) { in.Comments = " .\r\n. "; },
         std::string("vote=Yes&qnum=q101&comments=%20%2E%0D%0A%2E%20&") + QLinkPair + Tail},
        {"a stored list that normalised to nothing", [](VoteFormInput& in) { in.Friends = ""; },
         std::string("vote=Yes&qnum=q101&comments=Vote%20no%2E&friends=&") + QLinkPair + Tail},
        {"a friends list", [](VoteFormInput& in) { in.Friends = "a@b.c\r\nd@e.f\r\n"; },
         std::string(
             "vote=Yes&qnum=q101&comments=Vote%20no%2E&friends=a@b%2Ec%0D%0Ad@e%2Ef%0D%0A&") +
             QLinkPair + Tail},
        {"web link: no comments, no friends",
         [](VoteFormInput& in) {
             // With Posting off, comments and friends are left out even though both are set.
             in.Posting = false;
             in.Friends = "a@b.c\r\n";
         },
         std::string("vote=Yes&qnum=q101&") + QLinkPair + Tail},
        {"web link with no slot: forward code and the main index page",
         [](VoteFormInput& in) {
             in.Posting = false;
             in.VoteChoice = 0;
             in.QuestionCode = "forwardlink";
             in.QLink = "http://www.narvel.org/main_index.php";
         },
         "vote=No&qnum=forwardlink&qlink=http%3A%2F%2Fwww%2Enarvel%2Eorg%2Fmain_index%2Ephp&" +
             std::string(Tail)},
        {"a recipient code from the server cannot add pairs",
         [](VoteFormInput& in) {
             // A code is encoded as a name as well as a value: '&' becomes %26, '=' becomes %3D
             // and the space %20.
             in.RecipientCode[0] = "sen1&vote=No";
             in.RecipientCode[3] = "x y";
             in.RecipientChecked[0] = in.RecipientChecked[3] = true;
         },
         std::string("vote=Yes&qnum=q101&sen1%26vote%3DNo=checked&xsub1=x%20y&"
                     "comments=Vote%20no%2E&") +
             QLinkPair + Tail},
    };
    for (const Case& c : cases) {
        VoteFormInput input = Posting(jane);
        c.adjust(input);
        EXPECT_EQ(Body(input), JanePairs("Ms.") + c.afterContact) << c.name;
    }
}

TEST(VoteBody, NoContactSendsEmptyValues) {
    VoteFormInput input = Posting(Jane());
    // The temporary from Jane() ended with the statement above, so Contact must be replaced before
    // Body reads it.
    input.Contact = nullptr;
    // Null comments in a posting still send an empty pair, unlike null Friends, which sends none.
    input.Comments = nullptr;
    input.QuestionCode = "";
    input.QLink = nullptr;
    EXPECT_EQ(Body(input), "email=&hon=&first=&last=&addr=&apt=&city=&state=&zip5=&phone="
                           "&vote=Yes&qnum=&comments=&qlink=&tref=voxmain&lf=1");
}

TEST(VoteBody, LongestInputFitsItsCapacityAndSmallerFails) {
    Activist full{};
    // Filling all but the last byte keeps the zero from Activist{} as terminator. The pointers
    // carry no size, so each field listed must have at least ActivistFieldSize bytes.
    for (char* field : {full.email, full.hon, full.first, full.last, full.addr, full.apt, full.city,
                        full.state, full.zip5, full.phone})
        memset(field, '.', ActivistFieldSize - 1);
    std::string comments(4999, '\n');
    std::string friends(3000, ' ');
    std::string code(127, '~');
    std::string dots(127, '.');
    VoteFormInput input = Posting(full);
    // Skipping 112 of the 127 dots leaves a question code of 15.
    input.QuestionCode = dots.c_str() + 112;
    input.QLink = dots.c_str();
    input.Comments = comments.c_str();
    input.Friends = friends.c_str();
    for (int k = 0; k < RecipientTotal; ++k) {
        input.RecipientCode[k] = code.c_str();
        input.RecipientChecked[k] = true;
    }
    std::string body = Body(input);
    EXPECT_EQ(body.size() + 1, VoteBodyCapacity(input))
        << "every byte encodes to three here, so the capacity is exact";

    std::vector<char> buffer(body.size() + 8, '\x7F');
    // One byte short: the text would fit, but not its zero byte. The builder returns 0, leaves an
    // empty string and does not touch the byte just past its capacity.
    EXPECT_EQ(BuildVoteBody(buffer.data(), body.size(), input), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[body.size()], '\x7F');
}

TEST(VotePost, HeaderWithContentLengthThenBody) {
    Activist jane = Jane();
    std::string body = Body(Posting(jane));
    size_t capacity = VotePostCapacity(body.size(), HostPort);
    std::vector<char> buffer(capacity);
    size_t length = BuildVotePost(buffer.data(), capacity, body.c_str(), body.size(), HostPort);
    // The capacity is exact here, so it has to count the digits of the content length as well as
    // the zero byte.
    ASSERT_EQ(length, capacity - 1);
    std::string expected =
        "POST /cgi-bin/action3.cgi HTTP/1.1\r\nUser-Agent: Mozilla 5.0\r\n"
        "Host: www.narvel.org:80\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: " +
        std::to_string(body.size()) + "\r\nConnection: Close\r\nAccept: */*\r\n\r\n" + body;
    EXPECT_EQ(std::string(buffer.data(), length), expected);

    // Content-length is what follows the header's empty line.
    std::string request(buffer.data(), length);
    // Line breaks in a body are sent as %0D%0A, so the first empty line is the header's. The 4
    // skips that line, the 16 below skips "Content-length: ", and stoul stops at the CR after the
    // digits.
    size_t bodyAt = request.find("\r\n\r\n") + 4;
    size_t announced = std::stoul(request.substr(request.find("Content-length: ") + 16));
    EXPECT_EQ(announced, request.size() - bodyAt);

    EXPECT_EQ(BuildVotePost(buffer.data(), capacity - 1, body.c_str(), body.size(), HostPort), 0u);
}

TEST(WebLink, ForwardAddressThenBody) {
    const char body[] = "email=&vote=No&tref=voxmain&lf=1";
    size_t capacity = WebLinkCapacity(strlen(body), "http://127.0.0.1:18080");
    std::vector<char> buffer(capacity);
    // The body is already encoded and becomes the query unchanged. The base address has no closing
    // slash, since the path put after it starts with one.
    ASSERT_EQ(BuildWebLink(buffer.data(), capacity, body, "http://127.0.0.1:18080"), capacity - 1);
    EXPECT_STREQ(buffer.data(),
                 "http://127.0.0.1:18080/cgi-bin/forward.cgi?email=&vote=No&tref=voxmain&lf=1");
    EXPECT_EQ(BuildWebLink(buffer.data(), capacity - 1, body, "http://127.0.0.1:18080"), 0u);
}
