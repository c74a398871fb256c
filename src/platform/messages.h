// Message boxes to the user: no owner, one OK button, the caption "Voxtally Message".
#pragma once

inline constexpr char MessageCaption[] = "Voxtally Message";
void ShowMessage(const char* text);
