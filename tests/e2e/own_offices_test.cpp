// Each voter's own offices: two activists in different states and ZIP codes, one of them in a ZIP
// code that lies in two House districts, get their own senators and members on the same action,
// and their votes reach exactly the offices they chose. A code forged into a vote is dropped.
#include <winsock2.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/voxserver_admin.h"
#include "platform/handle_owners.h"

namespace {
inline constexpr Person Omar{"omar.haddad@example.net",
                             "0",
                             "Omar",
                             "Haddad",
                             "88 Wayne Avenue",
                             "",
                             "Dayton",
                             "OH",
                             "45402",
                             "937-555-0188"};

// The demo's action with roles, put first so that the first feed opens it.
constexpr char RoleAction[] = "broadband26";

struct Box {
    const char* caption;
    bool checked;
};

// Dana's ZIP code 62704 lies in House districts 13 and 18.
constexpr Box DanaBoxes[] = {{"Sen. Ruth Calloway", true},
                             {"Sen. Omar Brandt", true},
                             {"Rep. Keith Varga", true},
                             {"Rep. Mei Tanaka", true},
                             {"State Sen. Dolores Pike", false}};
constexpr Box OmarBoxes[] = {{"Sen. Grant Holloway", true},
                             {"Sen. Priya Nair", true},
                             {"Rep. Samuel Ortega", true},
                             {"State Sen. Carla Benning", false}};

template <size_t N> void ExpectBoxes(HWND window, const Box (&boxes)[N]) {
    for (size_t k = 0; k < std::size(ids::Recipients); ++k) {
        HWND box = GetDlgItem(window, ids::Recipients[k]);
        if (k >= N) {
            EXPECT_FALSE(box) << "box " << k;
            continue;
        }
        ASSERT_TRUE(box) << k;
        EXPECT_EQ(TextOf(box), boxes[k].caption);
        EXPECT_EQ(IsChecked(box), boxes[k].checked) << boxes[k].caption;
    }
}

// Votes Yes with the boxes as they are, then ends the program.
void VoteAndQuit(HWND window, BoxAnswerer& boxes) {
    Click(GetDlgItem(window, ids::Yes));
    ClickControl(window, ids::Submit);
    ASSERT_TRUE(WaitForThankYouPage(window, ExchangeMs)) << boxes.Report();
    HandleOwner process(OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(window)));
    // A command the program does not know destroys its main window.
    PostMessageA(window, WM_COMMAND, 0x7F00, 0);
    ASSERT_TRUE(WaitForNoMainWindow(MainTitle, StartMs));
    if (process.get())
        WaitForSingleObject(process.get(), StartMs);
}

// Posts a vote body to the campaign server as the program does, and returns the reply.
std::string PostVote(const std::string& body) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(18080);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "POST /cgi-bin/action3.cgi HTTP/1.0\r\nHost: 127.0.0.1:18080\r\n"
                              "Content-type: application/x-www-form-urlencoded\r\n"
                              "Content-length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
        send(s, request.data(), static_cast<int>(request.size()), 0);
        char buffer[4096];
        int got;
        while ((got = recv(s, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<size_t>(got));
    }
    closesocket(s);
    WSACleanup();
    return reply;
}

// A path of the test's scratch folder, as the host names it and as Wine does.
std::string ScratchPath(const char* name) {
    const char* dir = getenv("VOX_E2E_DIR");
    return std::string(dir ? dir : "") + "/" + name;
}

std::string OnDriveZ(std::string unixPath) {
    std::replace(unixPath.begin(), unixPath.end(), '/', '\\');
    return "Z:" + unixPath;
}

// Imports a directory of offices and the demo's crosswalk, and puts the action with roles first,
// so that the first feed opens it. The exit code is the first that is not 0.
AdminResult ImportForRoleAction(const std::string& officesPath) {
    const std::vector<std::vector<std::string>> steps = {
        {"recipients", "import", officesPath},
        {"districts", "import", VOX_E2E_DEMO_DIR "/districts.csv"},
        {"reorder", RoleAction}};
    AdminResult result;
    for (const std::vector<std::string>& words : steps) {
        AdminResult step = RunVoxserver(words);
        result.ExitCode = step.ExitCode;
        result.Output += step.Output;
        if (step.ExitCode != 0)
            break;
    }
    if (result.ExitCode == 0)
        AwaitServerReadsTheCampaign();
    return result;
}

// An Ohio voter whose ZIP code the demo's crosswalk lacks.
inline constexpr Person Ines{"ines.calder@example.net",
                             "1",
                             "Ines",
                             "Calder",
                             "12 High Street",
                             "",
                             "Columbus",
                             "OH",
                             "43215",
                             "614-555-0142"};
// The demo's second Ohio senator, renamed with an accent: UTF-8 in the file, the program's code
// page (windows-1252) on the box.
constexpr char AccentedUtf8[] = "Sen. Priya Nu\xC3\xB1"
                                "ez";
constexpr char AccentedWindows1252[] = "Sen. Priya Nu\xF1"
                                       "ez";
constexpr Box UnlistedBoxes[] = {{"Sen. Grant Holloway", true}, {AccentedWindows1252, true}};
} // namespace

TEST_F(EndToEnd, VotersInDifferentDistrictsReachTheirOwnOffices) {
    AdminResult imported = ImportForRoleAction(VOX_E2E_DEMO_DIR "/offices.csv");
    ASSERT_EQ(imported.ExitCode, 0) << imported.Output;

    SeedInstallation(Dana);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    ExpectBoxes(window, DanaBoxes);
    VoteAndQuit(window, boxes);

    // The second activist on the same machine. With the version recorded, the program would
    // start hidden in the tray; without it, it opens as after an installation, as for Dana.
    SeedInstallation(Omar);
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, ProductKey, "Version");
    window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    ExpectBoxes(window, OmarBoxes);
    VoteAndQuit(window, boxes);

    // A voter of Ohio who names Dana's senator besides her own: the forged code is dropped.
    std::string reply =
        PostVote("email=lee.ford%40example.com&hon=Ms.&first=Lee&last=Ford&addr=5%20Main%20St&apt="
                 "&city=Dayton&state=OH&zip5=45402&phone=&vote=No&qnum=broadband26&oh-sen-a=checked"
                 "&il-sen-a=checked&comments=&friends=&qlink=&tref=voxmain&lf=1");
    EXPECT_NE(reply.find("\r\n\r\nOK\r\n"), std::string::npos) << reply;

    // Exactly one message per office each voter chose, to that office's address.
    std::vector<std::tuple<std::string, std::string, std::string>> messages;
    for (const CsvRow& row : Export("outbox"))
        messages.emplace_back(row.at("reply_to"), row.at("recipient_code"),
                              row.at("recipient_address"));
    std::sort(messages.begin(), messages.end());
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {Dana.Email, "il-13", "keith.varga@house.example"},
        {Dana.Email, "il-18", "mei.tanaka@house.example"},
        {Dana.Email, "il-sen-a", "ruth.calloway@senate.example"},
        {Dana.Email, "il-sen-b", "omar.brandt@senate.example"},
        {"lee.ford@example.com", "oh-sen-a", "grant.holloway@senate.example"},
        {Omar.Email, "oh-10", "samuel.ortega@house.example"},
        {Omar.Email, "oh-sen-a", "grant.holloway@senate.example"},
        {Omar.Email, "oh-sen-b", "priya.nair@senate.example"},
    };
    EXPECT_EQ(messages, expected) << RunVoxserver({"outbox", "export"}).Output;

    std::vector<CsvRow> votes = Export("votes");
    ASSERT_EQ(votes.size(), 3u) << RunVoxserver({"votes", "export"}).Output;
    EXPECT_EQ(votes[0]["recipients"], "il-sen-a il-sen-b il-13 il-18");
    EXPECT_EQ(votes[1]["recipients"], "oh-sen-a oh-sen-b oh-10");
    EXPECT_EQ(votes[2]["recipients"], "oh-sen-a");
    // The request log is written about once a second.
    std::string logged;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return (logged = ServerLog()).find("vote on broadband26: dropped il-sen-a") !=
                   std::string::npos;
        },
        10000))
        << logged;
}

// Public data comes as UTF-8: an accented name shows right on the program's box and in the
// message, and a voter whose ZIP code the crosswalk lacks still reaches the state's senators.
TEST_F(EndToEnd, AUtf8NameShowsRightAndAZipOutsideTheCrosswalkGetsTheSenators) {
    std::string offices = ReadWholeFile(OnDriveZ(VOX_E2E_DEMO_DIR "/offices.csv"));
    size_t at = offices.find("Sen. Priya Nair");
    ASSERT_NE(at, std::string::npos);
    offices.replace(at, std::strlen("Sen. Priya Nair"), AccentedUtf8);
    {
        std::ofstream out(OnDriveZ(ScratchPath("offices-utf8.csv")), std::ios::binary);
        out << offices;
        ASSERT_TRUE(out.good());
    }
    AdminResult imported = ImportForRoleAction(ScratchPath("offices-utf8.csv"));
    ASSERT_EQ(imported.ExitCode, 0) << imported.Output;
    EXPECT_NE(imported.Output.find("read as UTF-8 and stored in windows-1252"), std::string::npos)
        << imported.Output;

    SeedInstallation(Ines);
    HWND window = StartInstalledUntilActionPage();
    ASSERT_TRUE(window) << boxes.Report();
    ExpectBoxes(window, UnlistedBoxes);
    VoteAndQuit(window, boxes);

    std::vector<std::tuple<std::string, std::string, std::string>> messages;
    std::string accentedBody;
    for (const CsvRow& row : Export("outbox")) {
        messages.emplace_back(row.at("reply_to"), row.at("recipient_code"),
                              row.at("recipient_address"));
        if (row.at("recipient_code") == "oh-sen-b")
            accentedBody = row.at("body");
    }
    std::sort(messages.begin(), messages.end());
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {Ines.Email, "oh-sen-a", "grant.holloway@senate.example"},
        {Ines.Email, "oh-sen-b", "priya.nair@senate.example"},
    };
    EXPECT_EQ(messages, expected) << RunVoxserver({"outbox", "export"}).Output;
    EXPECT_EQ(accentedBody.rfind(std::string("Dear ") + AccentedWindows1252 + ",", 0), 0u)
        << accentedBody;
}
