// Numbers shared across the program: commands, controls, timers, window messages, page modes,
// information page kinds and exchange kinds.
#pragma once
#include <cstdint>

// Commands: WM_COMMAND with the number in the low word and no control.
namespace command {
inline constexpr int CmdRefreshMenu = 5;
inline constexpr int CmdShowPage = 7;
inline constexpr int CmdHowTo = 10;
inline constexpr int CmdHide = 11;
inline constexpr int CmdTerms = 12;
inline constexpr int CmdEmailUs = 13;
inline constexpr int CmdHomeSite = 14;
inline constexpr int CmdActionPage = 30; // 30..35, one per slot
inline constexpr int CmdActionPageLast = 35;
inline constexpr int CmdInstallPage = 43;
inline constexpr int CmdAlertOn = 50;
inline constexpr int CmdAlertOff = 51;
inline constexpr int CmdFullWebPage = 57;
inline constexpr int CmdDonate = 59;
inline constexpr int CmdSetupContacts = 60;
inline constexpr int CmdClearComments = 61;
inline constexpr int CmdClearFriends = 62;
inline constexpr int CmdImportAddressBook = 63;
inline constexpr int CmdLoadFriendsFile = 64;
inline constexpr int CmdSaveComments = 65;
inline constexpr int CmdSubmitVote = 66;
inline constexpr int CmdResetConnection = 68;
inline constexpr int CmdDownloadUpdate = 69;
inline constexpr int CmdForwardPage = 87;
inline constexpr int CmdPaste = 88;
inline constexpr int CmdCopy = 89;
inline constexpr int CmdCut = 90;
} // namespace command

// Child control ids of the main window's pages.
namespace control {
inline constexpr int SubmitButton = 1;
inline constexpr int CommentsBox = 2;
inline constexpr int FriendsBox = 6;
inline constexpr int RecipientBox[5] = {7, 8, 9, 107, 108};
inline constexpr int YesButton = 12;
inline constexpr int NoButton = 13;
inline constexpr int EmailBox = 201;
inline constexpr int FirstBox = 202;
inline constexpr int LastBox = 203;
inline constexpr int AddrBox = 204;
inline constexpr int AptBox = 205;
inline constexpr int CityBox = 206;
inline constexpr int ZipBox = 208;
inline constexpr int PhoneBox = 209;
inline constexpr int HonorificButtonFirst = 211; // 211..215: Mr., Mrs., Ms., Miss, Dr.
inline constexpr int AddUpdateButton = 221;
inline constexpr int ClearButton = 222;
inline constexpr int DeleteButton = 223;
inline constexpr int InstallButton = 225;
inline constexpr int QuitButton = 226;
inline constexpr int TermsBox = 227;
inline constexpr int Donate10Button = 230;
inline constexpr int Donate25Button = 231;
inline constexpr int Donate100Button = 232;
inline constexpr int OkButton = 233;
inline constexpr int CopyAddressButton = 234;
inline constexpr int ActivistList = 501;
inline constexpr int StateBox = 2001;
} // namespace control

// Timers of the main window.
namespace timer {
inline constexpr int TimerBlink = 52;
inline constexpr int TimerRefresh = 53;
inline constexpr int TimerAutoHide = 54;
inline constexpr int TimerWelcome = 55;
inline constexpr int TimerFirstRefresh = 56;
} // namespace timer

// The program's own window messages.
inline constexpr unsigned TrayCallbackMessage = 0x0400 + 5; // WM_USER + 5
inline constexpr unsigned SocketEventMessage = 0x500;
inline constexpr unsigned TrayIconId = 6;

// The page the main window shows.
enum PageModeValue : int32_t { PageAction = 1, PageContacts = 2, PageInfo = 3, PageInstall = 4 };

// Which information page PageInfo shows.
enum InfoKindValue : int32_t {
    InfoNone = 0,
    InfoThanks = 80,
    InfoUpgrade = 81,
    InfoMessage = 82,
    InfoWeblink = 83,
    InfoTerms = 84,
    InfoDonate = 85,
    InfoForward = 86,
};

// The server exchange under way.
enum ExchangeKindValue : int32_t {
    ExchangeIdle = 0,
    ExchangeSubmit = 70,
    ExchangeFeed = 71,
    ExchangeUpdate = 72,
};
