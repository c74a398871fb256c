#include "support/responsiveness.h"

#include "platform/command_ids.h"
#include "state/program_state.h"

bool PumpCountingReads(ReadRounds& rounds, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (exchange.ExchangeKind != ExchangeIdle) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            size_t before = exchange.ReceivedLength;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (exchange.ReceivedLength > before) {
                rounds.Largest = std::max(rounds.Largest, exchange.ReceivedLength - before);
                ++rounds.Count;
            }
            continue;
        }
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}
