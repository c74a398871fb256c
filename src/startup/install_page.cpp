#include "startup/install_page.h"

void CmdInstallPage(int /*command*/) {}
void OnInstallButton(int /*controlId*/) {}
void OnQuitButton(int /*controlId*/) {}
