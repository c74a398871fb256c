// Help, mail, home site, donation and terms commands, and the buttons of the information pages.
#pragma once

void CmdHowTo(int command);
void CmdTerms(int command);
void CmdEmailUs(int command);
void CmdHomeSite(int command);
void CmdDonate(int command);
void OnOkButton(int controlId);
void OnDonateButton(int controlId);
void OnCopyAddressButton(int controlId);
