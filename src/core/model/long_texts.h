// The program's long texts, in the organisation's own words. Lines are separated by CR LF.
#pragma once

// The agreement shown in the terms box: about 22 KB, headed "TERMS AND CONDITIONS", 21 numbered
// sections.
extern const char TermsText[];
// The installation page's invitation, left of the terms.
extern const char InstallInvitation[];
// The terms information page's note, left of the terms.
extern const char TermsNote[];
// The contact setup page's explanation under its heading.
extern const char ContactExplanation[];
// The first welcome box of a first run.
extern const char WelcomeText[];
// The second box of a first run.
extern const char EnterContactsText[];
// The exchange's connection message.
extern const char ConnectionMessage[];
// The donation page's appeal.
extern const char DonationAppeal[];
// The forward page's text when every action has been voted on.
extern const char AllVotedTitle[];
extern const char AllVotedText[];
// Appended to the first contact's confirmation (begins with CR LF CR LF).
extern const char FirstRunText[];
// The two boxes shown when the first action page of a first run is built.
extern const char FirstActionWelcomeText[];
extern const char FirstActionEasyText[];
// The one-line rights notice painted at the bottom of every page.
extern const char RightsLine[];
