#include "exchange/feed.h"

#include <windows.h>

#include <algorithm>

#include "deployment_settings.h"
#include "exchange/exchange_engine.h"
#include "model/action_slots.h"
#include "model/activist.h"
#include "model/installation.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "text/text_routines.h"
#include "window/commands.h"
#include "window/menu_items.h"
#include "wire/feed_format.h"
#include "wire/requests.h"

namespace {

// Formats the feed request into a fresh zero-filled RequestBuffer. Every realistic request fits
// the 1,000 bytes; values typed as long runs of bytes that encode to three get the room they
// need, so that no typed value can make the refresh impossible.
bool BuildFeedRequest() {
    const Activist& activist = contacts.CurrentActivist;
    FeedRequestFields fields{};
    fields.Email = activist.email;
    fields.Version = ProgramVersion;
    fields.Time = startup.TimeStampText;
    fields.State = activist.state;
    fields.Zip5 = activist.zip5;
    fields.Auto = tray.AutoRefresh ? 1 : 0;
    fields.Serial = startup.InstallSerial;
    size_t capacity =
        std::max(RequestBufferSize, FeedRequestCapacity(fields, settings::ServerHostPort));
    if (!exchange.RequestBuffer.Allocate(capacity))
        return false;
    return FormatFeedRequest(exchange.RequestBuffer.data(), exchange.RequestBuffer.size(), fields,
                             settings::ServerHostPort) > 0;
}

} // namespace

void MakeTimeStamp() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    startup.TimeStampLow = now.dwLowDateTime;
    FormatHex32(now.dwHighDateTime, startup.TimeStampText);
    FormatHex32(now.dwLowDateTime, startup.TimeStampText + 8);
}

void CmdRefreshMenu(int /*command*/) {
    if (!ExchangePrelude(ExchangeFeed))
        return;
    MakeTimeStamp();
    ReleaseExchangeBuffers();
    if (!BuildFeedRequest()) {
        tray.AutoRefresh = 0;
        return;
    }
    exchange.ReceivedLength = 0;
    StartExchange(ExchangeFeed, ResponseCapacity);
}

void ApplyFeed(const char* body, size_t length) {
    int chosen = 0; // no page chosen yet
    slots.SlotCount = 0;
    FeedReader reader(reinterpret_cast<const unsigned char*>(body), length);
    FeedHeader header = reader.ReadHeader();
    feed.AlertFlag = header.AlertFlag;
    if (feed.AlertFlag == 1)
        SendCommand(command::CmdAlertOn);
    feed.UpdateSize = header.UpdateSize;
    feed.ActionCount = header.ActionCount;

    const uint32_t count = FeedSlotsToRead(feed.ActionCount);
    for (uint32_t i = 0; i < count; ++i) {
        ActionSlot& slot = slots.Slot[i];
        reader.ReadSlot(slot, slotMemory.SlotRecipientChecks[i]);
        int state = RefreshActionMenuItem(contacts.CurrentActivist.email, slot.QuestionCode,
                                          static_cast<int>(i), slot.Title);
        if (!chosen && state == 0)
            chosen = command::CmdActionPage + static_cast<int>(i);
        slots.SlotCount = static_cast<int32_t>(i + 1);
    }
    // Every slot read was voted on: the forward page.
    SendCommand(chosen ? chosen : command::CmdForwardPage);
    InvalidateRect(mainWindow.Window, nullptr, TRUE);
}
