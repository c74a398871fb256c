/*
 * Holds the fixed wording shown to the user, as constant zero-terminated strings that other code
 * reads by name.
 */
#include "shell/long_texts.h"

// A const array at namespace scope is private to its source file unless an extern declaration
// comes first, so a new text that is used elsewhere needs one.
const char TermsText[] = "TERMS AND CONDITIONS\r\n";
const char InstallInvitation[] = "Thank you for participating in Narvel.";
const char TermsNote[] = "For your convenience, this is the End User License Agreement (\"The "
                         "EULA\")associated with the use of this program.";
const char ContactExplanation[] = "This is what will be sent to your members of Congress.";
const char WelcomeText[] = "Welcome to the Voxtally program.";
// Quotes the captions of a button and a listbox, so it has to change along with them.
const char EnterContactsText[] =
    "Please start by entering the contact information you will be using for your "
    "submissions.\r\n\r\nJust fill in this form and click on \"Add / Update\".  Your email "
    "address should then appear \r\nhighlighted in the listbox \"You're set to submit as\" in the "
    "lower left.";
const char ConnectionMessage[] = "No available connection to the internet.";
// CmdDonate copies this into pages.InfoText, so a longer appeal has to fit there.
const char DonationAppeal[] =
    "Narvel provides this program to you and all our services for no charge.";
const char AllVotedTitle[] = "Please Visit Our Website For More Things To Do";
const char AllVotedText[] = "Thank you for your diligent participation.";
const char FirstRunText[] =
    "\r\n\r\nIf this is your first time using the program, it will now fetch the latest action "
    "pages for the \"Current Priority Actions\" submenu.";
const char FirstActionWelcomeText[] = "We want the Voxtally program to be welcome on your system.";
const char FirstActionEasyText[] = "Wasn't that easy!";
const char RightsLine[] = "Copyright (c) 2026 Narvel. All rights reserved.";
