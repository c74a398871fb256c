// Feed to menu and page: the time ApplyFeed takes from the last byte of a full feed (six actions,
// each with four recipients shown and a text of some length) to the actions menu and the page of
// the first action rebuilt, on the shown main window of the program; and, for the breakdown, the
// parts it is made of, each timed alone: reading the feed, the six menu items, the page.
//   feed_bench ROUNDS
// Prints one line per round and part: "<part> <ms>".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/feed.h"
#include "model/action_slots.h"
#include "model/installation.h"
#include "platform/command_ids.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "wire/feed_encoder.h"
#include "wire/feed_format.h"

namespace {

constexpr char Activists[] = "Software\\Narvel\\Voxtally\\activists";
constexpr char Record[] = "Software\\Narvel\\Voxtally\\activists\\pat@example.org";

void SetText(const char* path, const char* name, const char* value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != 0)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}

void StoreContact() {
    SetText(Activists, "last", "pat@example.org");
    const char* fields[][2] = {{"email", "pat@example.org"},
                               {"hon", "3"},
                               {"first", "Pat"},
                               {"last", "Doe"},
                               {"addr", "1 Main Street"},
                               {"apt", ""},
                               {"city", "Springfield"},
                               {"state", "VA"},
                               {"zip5", "22204"},
                               {"phone", "555-0100"}};
    for (const auto& field : fields)
        SetText(Record, field[0], field[1]);
}

// A feed as the organisation publishes one: six actions, four of five recipients shown.
std::string FullFeed() {
    static std::string texts[SlotTotal][3];
    FeedSlotText slots[SlotTotal];
    for (int i = 0; i < SlotTotal; ++i) {
        texts[i][0] = "water" + std::to_string(i);
        texts[i][1] =
            "Keep the clean water fund for the towns that replace lead pipes " + std::to_string(i);
        texts[i][2].clear();
        while (texts[i][2].size() < 1500)
            texts[i][2] += "The state budget proposal cuts the fund that helps towns replace lead "
                           "service lines. Ask your representatives to keep it. ";
        slots[i].Reserved = static_cast<uint32_t>(i);
        slots[i].QuestionCode = texts[i][0];
        slots[i].Title = texts[i][1];
        slots[i].Text = texts[i][2];
        slots[i].Recipients[0] = "Senator Jane Roe~sen1~1";
        slots[i].Recipients[1] = "Senator Marcus Hale~sen2~1";
        slots[i].Recipients[2] = "Representative Ana Ortiz~rep1~0";
        slots[i].Recipients[3] = "Letters Editor, The Daily Ledger~paper1~0";
        slots[i].Recipients[4] = "0";
        slots[i].Link = "http://www.narvel.org/actions/water.html";
    }
    return EncodeFeed({0, 0, SlotTotal}, slots, SlotTotal);
}

// Handles whatever the last step left in the queue (paints), outside the timing.
void Settle() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

template <typename Step> double Milliseconds(Step step) {
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    step();
    QueryPerformanceCounter(&after);
    return 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 50;
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    StoreContact();
    HWND window = OpenMainWindow(GetModuleHandleA(nullptr));
    if (!window) {
        fprintf(stderr, "feed_bench: no main window\n");
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    Settle();
    const std::string feedBytes = FullFeed();
    // As during a real feed: the exchange under way is a refresh.
    exchange.ExchangeKind = ExchangeFeed;
    // Round 0 (from the start-up page) is not reported.
    for (int round = 0; round <= rounds; ++round) {
        double whole = Milliseconds([&] { ApplyFeed(feedBytes.data(), feedBytes.size()); });
        Settle();
        double read = Milliseconds([&] {
            FeedReader reader(reinterpret_cast<const unsigned char*>(feedBytes.data()),
                              feedBytes.size());
            reader.ReadHeader();
            ActionSlot slot;
            uint8_t checks[RecipientTotal];
            for (int i = 0; i < SlotTotal; ++i)
                reader.ReadSlot(slot, checks);
        });
        double menu = Milliseconds([] { RefreshAllActionMenuItems(); });
        Settle();
        double page = Milliseconds([] { SendCommand(command::CmdActionPage); });
        Settle();
        if (round > 0)
            printf("feed %.3f\nread %.3f\nmenu %.3f\npage %.3f\n", whole, read, menu, page);
    }
    fflush(stdout);
    DestroyWindow(window);
    return 0;
}
