// The actions popup's six slot items: their labels, and gray once the activist has voted.
#pragma once

inline constexpr int MenuLabelSize = 128;

// Changes the item at position: label (nullptr keeps it) and state (-1 keeps it). Returns the
// resulting state word.
int SetActionMenuItem(int position, const char* label, int state);
// Relabels the item and grays it (3) when that activist voted on code, else enables it (0).
int RefreshActionMenuItem(const char* address, const char* code, int position, const char* title);
// RefreshActionMenuItem for the six slots with the current activist.
void RefreshAllActionMenuItems();
// True when the activist's "subs" key holds a value named code.
bool HasVoted(const char* address, const char* code);
