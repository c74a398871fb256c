// tallies: Yes and No per question and per state, or per district.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

inline constexpr char TalliesUsage[] =
    "  tallies [--by district] [--threshold N]   Yes and No per question and per state, or per\n"
    "                                        district; fewer than N votes (10) count as\n"
    "                                        \"other\"\n";
inline constexpr OptionDeclaration TalliesOptions[] = {
    TextOption("by", "district", "per district instead of per state"),
    NumberOption("threshold", 1, 1000000,
                 "fewer votes than this count as \"other\", 10 unless given"),
};
int TalliesCommand(const CommandLine& line);

} // namespace voxserver
