// What the shell's "open" operation handed to the browser or mail program: a recorder program
// is registered for http, https and mailto in the test prefix, and logs each address.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Registers the recorder as the handler of http, https and mailto addresses.
void RegisterAddressRecorder();
// The addresses opened so far, in the order they were logged.
std::vector<std::string> OpenedAddresses();
// Waits until at least count addresses were logged; returns all of them.
std::vector<std::string> WaitForOpenedAddresses(size_t count, DWORD timeoutMs);
// Percent-decodes "%xx" sequences.
std::string PercentDecoded(const std::string& text);
