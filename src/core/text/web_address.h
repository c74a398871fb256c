// Which links from the server may be handed on to a browser.
#pragma once

// True when the text begins with "http://" or "https://" (in any letter case): the only links
// from the server that are handed to the shell.
bool IsWebAddress(const char* text);
