#include "exchange/exchange_engine.h"

ExchangeState exchange;

bool ExchangePrelude(int32_t /*kind*/) { return false; }
void StartExchange(int32_t /*kind*/, size_t /*responseCapacity*/) {}
void EndExchange() {}
void ReleaseExchangeBuffers() {}
void CmdResetConnection(int /*command*/) {}
LRESULT OnSocketEvent(HWND /*window*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
