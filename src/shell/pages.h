// Page switching: each page mode's builder, the information pages, and the clipboard commands.
#pragma once

void CmdShowPage(int command);
void CmdPaste(int command);
void CmdCopy(int command);
void CmdCut(int command);
