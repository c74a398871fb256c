#include "shell/info_links.h"

void CmdHowTo(int /*command*/) {}
void CmdTerms(int /*command*/) {}
void CmdEmailUs(int /*command*/) {}
void CmdHomeSite(int /*command*/) {}
void CmdDonate(int /*command*/) {}
void OnOkButton(int /*controlId*/) {}
void OnDonateButton(int /*controlId*/) {}
void OnCopyAddressButton(int /*controlId*/) {}
void OpenAddress(const char* address) {}
