// A command's options, declared as a table, and the parser that reads a command line against it.
// Unknown options, missing values, numbers that do not parse or lie out of range and options
// given twice are refused; nothing is guessed.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

enum class OptionKind { Text, Number, Flag };

struct OptionDeclaration {
    const char* name; // without the leading "--"
    OptionKind kind;
    const char* value;    // what the value is, in the help ("FILE", "N"); "" for a flag
    const char* fallback; // the value when the option is not given; nullptr: none
    int64_t least;        // a number's range, both ends allowed
    int64_t most;
    bool repeats; // may be given more than once; every value is kept
    const char* help;
};

constexpr OptionDeclaration TextOption(const char* name, const char* value, const char* help,
                                       const char* fallback = nullptr) {
    return {name, OptionKind::Text, value, fallback, 0, 0, false, help};
}
// A text option given once per value (--recipient A --recipient B).
constexpr OptionDeclaration TextListOption(const char* name, const char* value, const char* help) {
    return {name, OptionKind::Text, value, nullptr, 0, 0, true, help};
}
constexpr OptionDeclaration NumberOption(const char* name, int64_t least, int64_t most,
                                         const char* help, const char* fallback = nullptr) {
    return {name, OptionKind::Number, "N", fallback, least, most, false, help};
}
constexpr OptionDeclaration FlagOption(const char* name, const char* help) {
    return {name, OptionKind::Flag, "", nullptr, 0, 0, false, help};
}

// A command's options come in groups (those of every command that opens the database, those of
// the mail relay, its own), so that options shared by commands are declared once.
using OptionGroups = std::array<std::span<const OptionDeclaration>, 3>;

// What a command line gave: its operands in order and the value of each option.
class CommandLine {
  public:
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The value given, else the option's default, else "".
    std::string Text(std::string_view name) const;
    // The value given, else the option's default, else 0; always within the option's range.
    int64_t Number(std::string_view name) const;
    // Every value given to a repeated option, in order.
    std::vector<std::string> All(std::string_view name) const;

  private:
    friend bool ParseCommandLine(const std::vector<std::string>&, const OptionGroups&, CommandLine&,
                                 std::string&);
    const OptionDeclaration* Find(std::string_view name) const;

    std::vector<const OptionDeclaration*> specs_;
    std::vector<std::pair<const OptionDeclaration*, std::string>> given_;
};

// Reads words (what follows the command's own words) against the options of groups. On a refusal
// error says what is wrong ("unknown option --dbb") and false is returned.
bool ParseCommandLine(const std::vector<std::string>& words, const OptionGroups& groups,
                      CommandLine& line, std::string& error);

// "N" parsed as a whole decimal number within [least, most].
bool ParseNumberIn(std::string_view text, int64_t least, int64_t most, int64_t& number);

} // namespace voxserver
