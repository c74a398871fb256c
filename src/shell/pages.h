// Page switching: each page mode's builder, the information pages, and the clipboard commands.
#pragma once
#include "deployment_settings.h"
#include "text/literal_join.h"

// The organisation's home site index page.
inline constexpr auto MainIndexAddress = JoinLiterals(settings::ServerSite, "/main_index.php");

void CmdShowPage(int command);
void CmdPaste(int command);
void CmdCopy(int command);
void CmdCut(int command);
