// The program's state: every record that lives for the whole run, in one place. Each record
// names the files that write it; the rest only read it.
#pragma once
#include <windows.h>
#include <winsock.h>
#include <commdlg.h>

#include <cstddef>
#include <cstdint>

#include "model/action_slots.h"
#include "model/activist.h"
#include "platform/handle_owners.h"

// The run's kind and the product key's bookkeeping.
// Written by startup/startup.cpp (the run's kind, the mutex, the serial), exchange/feed.cpp (the
// time stamp of each feed request) and shell/pages.cpp (JustUpgraded, once the upgrade page has
// said so).
struct StartupState {
    char SelfPath[1024];
    int InstallMode;
    int JustUpgraded;
    int StoppedRunningCopy;
    int DelayFirstRefresh = 1;
    char InstallSerial[10];
    char TimeStampText[17];
    uint32_t TimeStampLow;
    HandleOwner InstanceMutex; // held from creation until the process ends
};
extern StartupState startup;

// The main window: its class, resources, start-up page and show state.
// Written by shell/main_window.cpp; also by window/tray.cpp (WindowHidden), contacts/
// contact_form.cpp and actions/action_page.cpp (FirstRunStage), contacts/super_edit.cpp
// (SystemEditProc) and actions/friends_files.cpp (FileName, through the open dialog).
struct MainWindowState {
    HINSTANCE Instance;
    HWND Window;
    HMENU Menu;
    HMENU ActionsPopup; // the first popup of the menu
    int IsWindows95;
    int WindowHidden;
    int FirstRunStage = 1; // 1 no activist at start, 2 first contact stored, 0 otherwise
    int WindowLeft;
    int WindowTop;
    FontOwner FontHeading, FontBody, FontLabel, FontBanner, FontTerms;
    BitmapOwner FrameLeft, FrameTop, FrameRight, FrameBottom;
    COLORREF BackgroundColor;
    BrushOwner BackgroundBrush;
    OPENFILENAMEA FileDialogTemplate;
    char FileName[260];     // the open dialog's file name, kept from one use to the next
    WNDPROC SystemEditProc; // the system edit class's procedure, for SUPEREDITCLASS
};
extern MainWindowState mainWindow;

// The page shown and the texts of an information page.
// Written by shell/pages.cpp, shell/info_links.cpp, shell/painting.cpp (PageTitle, PageText),
// shell/main_window.cpp (the first page), window/terms_box.cpp (TermsEditOriginal),
// actions/actions_menu.cpp (a slot chosen), contacts/contact_page.cpp (the contact page) and
// exchange/vote_outcome.cpp (the thank-you page).
struct PagesState {
    int32_t PageMode;
    int32_t InfoKind;
    char InfoTitle[256];
    char InfoText[1024];
    char InfoLink[256];
    char PageTitle[256];
    char PageText[1024];
    WNDPROC TermsEditOriginal; // the edit procedure TermsEditProc passes messages on to
};
extern PagesState pages;

enum PowerStateValue : int { PowerNormal = 0, PowerSuspended = 1, PowerResumed = 2 };

// The tray icon, its blinking, and what the timers and power events left.
// Written by window/tray.cpp; also by shell/main_window.cpp (CommentsLengthMark at creation),
// exchange/exchange_engine.cpp and exchange/feed.cpp (AutoRefresh once a refresh ends).
struct TrayState {
    int BlinkPhase;
    int CommentsLengthMark;
    int AutoRefresh; // the next feed refresh was started by a timer or a power event
    int PowerState;
    int AlertGrace;
    IconOwner IconNormal; // icon group 400
    IconOwner IconAlert;  // icon group 401
};
extern TrayState tray;

// The six action slots (what the server last sent, and which one is selected).
// Written by exchange/feed.cpp (the slots read), actions/actions_menu.cpp (the slot chosen),
// actions/vote_request.cpp and shell/info_links.cpp (the question of a vote or web link).
extern SlotState slots;

// What each slot's page keeps while the user moves between pages: its comments and the states of
// its recipient check boxes. Kept for the life of the process, never written to disk.
// Written by actions/actions_menu.cpp (a page left), actions/action_page.cpp,
// actions/comments_friends.cpp (comments cleared), exchange/feed.cpp (the checks the server
// sets) and exchange/vote_outcome.cpp (comments of a vote sent).
struct SlotMemoryState {
    char SlotComments[SlotTotal][CommentsSize];
    uint8_t SlotRecipientChecks[SlotTotal][RecipientTotal];
};
extern SlotMemoryState slotMemory;

// The current activist and the contact form's bookkeeping.
// Written by contacts/contact_page.cpp, contacts/contact_form.cpp, contacts/activist_list.cpp,
// actions/action_page.cpp and shell/main_window.cpp (the activist named by "last").
struct ContactsState {
    Activist CurrentActivist;
    char LoadedEmail[ActivistFieldSize];
    int EmailChanged;
    int ContactLoaded;
    // The list box's own procedure, which ActivistListProc passes messages on to.
    WNDPROC ListBoxProc;
};
extern ContactsState contacts;

inline constexpr int FileNameSize = 260;

// The comments and the friends' addresses of a vote.
// Written by actions/comments_friends.cpp and actions/friends_files.cpp; shell/main_window.cpp
// releases the list at the end.
struct NotesState {
    char CommentsText[CommentsSize];
    GlobalBlock FriendsList; // no block: no list stored; else sized to its zero-terminated text
    char SaveFileName[FileNameSize]; // the save dialog's own file name
};
extern NotesState notes;

// The vote being made and what the posted one was built for.
// Written by actions/action_page.cpp (the recipients), actions/vote_request.cpp,
// shell/info_links.cpp (WebLinkMode) and exchange/vote_submission.cpp (the choice).
struct VoteState {
    int VoteChoice; // 1 Yes, 0 No
    int WebLinkMode;
    char RecipientCaption[RecipientTotal][128];
    char RecipientCode[RecipientTotal][128];
    // What the posted request was built for; the outcome applies to these.
    char SubmittedEmail[128];
    char SubmittedCode[16];
    int32_t SubmittedSlot = NoSlot;
    // The last web link built (zero-terminated), in a block of its own so that an exchange
    // under way is not disturbed.
    GlobalBlock WebLink;
};
extern VoteState vote;

// The wait after a resume before the refresh runs.
inline constexpr unsigned ResumeWaitMs = 15000;

// The exchange with the server under way, or the last one.
// Written by exchange/exchange_engine.cpp; also by exchange/feed.cpp, exchange/update.cpp and
// actions/vote_request.cpp (the request), and shell/main_window.cpp (released at the end).
struct ExchangeState {
    int32_t ExchangeKind; // ExchangeKindValue
    // The exchange under way, or the last one; closed only through CloseExchangeSocket.
    SocketOwner Socket;
    char ServerAddress[16];
    GlobalBlock RequestBuffer;
    // The request's length without its zero, and how much of it the socket has taken: the rest
    // goes whenever the socket reports room for it (FD_WRITE).
    size_t RequestLength;
    size_t SentLength;
    // capacity bytes, zero-filled; at most capacity - 1 are received, so a zero always follows.
    // Once it is full the exchange completes with what fits and the rest is never read.
    GlobalBlock ResponseBuffer;
    size_t ReceivedLength;
    char StatusToken[16];
    int32_t HeaderLength;
    // AutoRefresh as it was when the feed under way started, so that a refresh turned away as
    // busy leaves the mark of the one under way as it was.
    int ExchangeAutoRefresh;
    // Counts started exchanges: a response handed over runs message loops (message boxes,
    // pages), and an exchange started meanwhile must not be ended with it.
    uint32_t Generation;
    // The wait after a resume; always ResumeWaitMs in the program, shortened by tests that link
    // the engine.
    unsigned ResumeWait = ResumeWaitMs;
};
extern ExchangeState exchange;

// What the last feed announced.
// Written by exchange/feed.cpp.
struct FeedState {
    uint32_t ActionCount;
    uint32_t AlertFlag;
    uint32_t UpdateSize;
};
extern FeedState feed;
