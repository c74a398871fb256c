// The installation page: its controls and its two buttons.
#pragma once

void CmdInstallPage(int command);
void OnInstallButton(int controlId);
void OnQuitButton(int controlId);
