// The choice of slot from the actions menu, and the per-slot memory of a page left.
#pragma once

void SaveLeavingSlot();
void CmdActionPage(int command);
void CmdForwardPage(int command);
