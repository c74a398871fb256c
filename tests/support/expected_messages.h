// The program's message texts as the tests expect them, written out here and never taken from
// the program, so that one changed character or space in the program's text fails a test.
#pragma once
#include <string>

namespace expected {

inline constexpr char BusyFeed[] =
    "Menu update in progress, please wait 10 seconds before trying again.  If you get this "
    "message again, select \"Reset Connection\" from the \"Help\" menu.";
inline constexpr char BusyVote[] =
    "Submission in progress, please wait 10 seconds before trying again.If you get this message "
    "again, select \"Reset Connection\" from the \"Help\" menu.";
inline constexpr char BusyUpdate[] =
    "Doing requested update, please wait 10 seconds before trying again.If you get this message "
    "again, select \"Reset Connection\" from the \"Help\" menu.";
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
inline constexpr char UpdateDecodeFailed[] =
    "Decode of update not successful.  Please \"Go To The Home Site Index Page\"under the "
    "\"Current Priority Actions\" menu to download the latest version of the program directly.";
inline constexpr char UpdateUnavailable[] =
    "No program update can be downloaded now: the server has not announced its size.  Please "
    "select \"Refresh/Enable Menu Above\" under the \"Current Priority Actions\" menu and try "
    "again.";
inline constexpr char Restarting[] = "Restarting previous version";

inline std::string ServerStatus(const std::string& token) {
    return "Server status response " + token +
           ".  In most cases your messages will be be transmitted anyway.  If you would like "
           "technical assistance, please contact us through the \"Email Us\"selection under the "
           "\"Help\" menu.";
}

} // namespace expected
