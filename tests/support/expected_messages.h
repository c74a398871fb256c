// The program's message texts as the tests expect them, written out here and never taken from
// the program, so that one changed character or space in the program's text fails a test.
#pragma once
#include <string>

namespace expected {

// Adjacent literals join without a separator, so the blank that ends a piece belongs to the
// message: "If you get this " and "message again" meet as "this message". Two blanks follow
// "trying again." here.
inline constexpr char BusyFeed[] =
    "Menu update in progress, please wait 10 seconds before trying again.  If you get this "
    "message again, select \"Reset Connection\" from the \"Help\" menu.";
// Not BusyFeed with another opening: after "trying again." the next sentence starts without a
// blank. The two endings therefore differ and cannot share one constant.
inline constexpr char BusyVote[] =
    "Submission in progress, please wait 10 seconds before trying again.If you get this message "
    "again, select \"Reset Connection\" from the \"Help\" menu.";
// From "please wait" on this equals BusyVote character for character; only the literal is split at
// another place, which does not change the text.
inline constexpr char BusyUpdate[] =
    "Doing requested update, please wait 10 seconds before trying again.If you get this message "
    "again, select \"Reset Connection\" from the \"Help\" menu.";
// The closing quote after Email Us is followed directly by "selection", as it is in ServerStatus,
// while both other sentence gaps here have two blanks.
inline constexpr char Connect[] =
    "Connect error.  Check your internet connection and firewall settings as possible causes.  "
    "Otherwise please email for help through the \"Email Us\"selection under the \"Help\" menu.";
// Its first sentence and the empty line after it are fixed; the rest is this program's wording.
inline constexpr char Connection[] =
    "No available connection to the internet.\r\n\r\nPlease check your connection, then select "
    "\"Reset Connection\" under the \"Help\" submenu and try again.  If the \"Current Priority "
    "Actions\" submenu is not populated, select \"Refresh/Enable Menu Above\" under that "
    "heading.\r\n\r\nIf you get this message just after booting your computer, start your regular "
    "browser first to establish an internet connection, then repeat these steps.";
// The menu item's closing quote is followed directly by "under", so a comparison with a blank
// added there fails.
inline constexpr char UpdateDecodeFailed[] =
    "Decode of update not successful.  Please \"Go To The Home Site Index Page\"under the "
    "\"Current Priority Actions\" menu to download the latest version of the program directly.";
inline constexpr char UpdateUnavailable[] =
    "No program update can be downloaded now: the server has not announced its size.  Please "
    "select \"Refresh/Enable Menu Above\" under the \"Current Priority Actions\" menu and try "
    "again.";
// Unlike the sentences around it, this text has no closing full stop.
inline constexpr char Restarting[] = "Restarting previous version";
// The program's own wording after the beginnings that are fixed.
inline constexpr char Welcome[] =
    "Welcome to the Voxtally program.\r\n\r\nYour activist communications portal is now running.  "
    "A short series of start-up messages will walk you through the program.\r\n\r\nWhenever you "
    "want to open the program, just click once on its icon, a black ink bottle, in the "
    "notification area at the bottom right of your screen.  You can minimize it again at any time "
    "with \"Minimize\" from the menu.\r\n\r\nWhen the icon gently flashes red, a new priority "
    "action is waiting for your vote.";
inline constexpr char FirstActionWelcome[] =
    "We want the Voxtally program to be welcome on your system.  If you have any suggestions for "
    "improving it, please tell us through \"Email Us\" under the \"Help\" menu.\r\n\r\nAnd don't "
    "miss the \"Load/Clear Submenu\": there you can save your comments for later use and import "
    "your friends' email addresses from a file or from your address book.";
// Two \r\n pairs part the paragraphs, a single one parts "Thank you," from the name below it. A
// bare \n in the program's text would not compare equal.
inline constexpr char FirstActionEasy[] =
    "Wasn't that easy!\r\n\r\nYou can now vote on this action, or pick another one from the "
    "\"Current Priority Actions\" submenu.  Each action you have voted on grays out in the menu.  "
    "The contact details of the entry highlighted in the list box \"You're set to submit as\" are "
    "added to your vote automatically.\r\n\r\nThank you,\r\nNarvel";

// A function because the status token varies, while everything around it is fixed. The token goes
// in unchanged: "503" gives "Server status response 503.  In most cases", with the full stop and
// both blanks supplied here.
inline std::string ServerStatus(const std::string& token) {
    return "Server status response " + token +
           ".  In most cases your messages will be be transmitted anyway.  If you would like "
           "technical assistance, please contact us through the \"Email Us\"selection under the "
           "\"Help\" menu.";
}

} // namespace expected
