// The start-up command line: the program's own path in double quotes, optionally followed by
// the removal switch.
#pragma once
#include <cstddef>

// Characters of the command line that can make up the program's path (positions 1 to 260).
inline constexpr size_t SelfPathLimit = 260;

enum class RunSwitch { None, Removal };

// Takes the path that follows the first character (the opening quote) up to a closing quote or
// the end of the line, at most SelfPathLimit characters, into selfPath; reports the removal
// switch: '/' or '\' followed by a lower-case 'r' after the closing quote and any spaces.
RunSwitch ReadCommandLine(const char* commandLine, char* selfPath, size_t selfPathSize);

template <size_t N> RunSwitch ReadCommandLine(const char* commandLine, char (&selfPath)[N]) {
    static_assert(N > SelfPathLimit);
    return ReadCommandLine(commandLine, selfPath, N);
}
