// The vote's submission: its checks, then the exchange that posts it.
#pragma once

void CmdSubmitVote(int command);
