#include "text/command_line.h"

RunSwitch ReadCommandLine(const char* commandLine, char* selfPath, size_t selfPathSize) {
    size_t limit = SelfPathLimit < selfPathSize ? SelfPathLimit : selfPathSize - 1;
    selfPath[0] = '\0';
    // Position 0 is the opening quote, skipped unseen; an empty line has no position 1.
    if (!commandLine || commandLine[0] == '\0')
        return RunSwitch::None;
    size_t position = 1;
    size_t length = 0;
    for (; position <= limit; ++position) {
        char c = commandLine[position];
        if (c == '\0' || c == '"')
            break;
        selfPath[length++] = c;
    }
    selfPath[length] = '\0';
    if (position > limit || commandLine[position] == '\0')
        return RunSwitch::None;
    // At the closing quote: spaces, then the switch, all within the first 260 positions.
    ++position;
    while (position <= SelfPathLimit && commandLine[position] == ' ')
        ++position;
    if (position > SelfPathLimit)
        return RunSwitch::None;
    char mark = commandLine[position];
    if ((mark == '/' || mark == '\\') && commandLine[position + 1] == 'r')
        return RunSwitch::Removal;
    return RunSwitch::None;
}
