/*
 * Turns a command's words into operands and option values, using getopt_long for the splitting and
 * its own rules for what is accepted. ParseCommandLine builds a Parser from the declared options,
 * loops over what getopt_long reports, and has Take check and store each value or Refusal word the
 * error. The filled CommandLine then answers lookups by name, matching stored values to
 * declarations by address. It keeps pointers to the declarations, so the option tables must
 * outlive it. getopt_long works through process-wide variables, so two parses must not run at
 * once.
 */
#include "cli/command_line.h"

#include <charconv>
#include <getopt.h>

namespace voxserver {
namespace {

// getopt_long reports an option by this code plus its index among the declarations.
constexpr int FirstOptionCode = 256;

// "--name" of "--name=value" or "--name".
std::string_view OptionWord(std::string_view word) {
    // Without a '=' find gives npos, and substr then keeps the whole word.
    return word.substr(0, word.find('='));
}

std::string RangeText(const OptionDeclaration& declared) {
    return std::to_string(declared.least) + " to " + std::to_string(declared.most);
}

// Owns everything getopt_long reads during one parse. The pointers in argv lead into storage, so
// storage must not change size once argv is built.
struct Parser {
    std::vector<const OptionDeclaration*> declarations;
    std::vector<std::string> storage; // getopt_long may reorder argv: it gets copies
    std::vector<char*> argv;
    std::vector<option> longs;

    Parser(const std::vector<std::string>& words, const OptionGroups& groups) {
        for (std::span<const OptionDeclaration> group : groups) {
            for (const OptionDeclaration& declared : group) {
                declarations.push_back(&declared);
            }
        }
        // An option's code is its place over all groups taken together: the first gets 256, the
        // fourth 259. Starting at 256 keeps the codes clear of character values, so none can be
        // mistaken for the results 1, ':' or '?'.
        for (size_t i = 0; i < declarations.size(); ++i) {
            int has = declarations[i]->kind == OptionKind::Flag ? no_argument : required_argument;
            longs.push_back(
                {declarations[i]->name, has, nullptr, FirstOptionCode + static_cast<int>(i)});
        }
        // getopt_long finds the end of the list by this all-zero entry.
        longs.push_back({nullptr, 0, nullptr, 0});
        // getopt_long skips argv[0] as the program's name, so a word must stand there or the first
        // real one would be lost.
        storage.push_back("voxserver");
        storage.insert(storage.end(), words.begin(), words.end());
        // Pointers are taken only now that storage is complete; an earlier one could dangle after
        // the vector grew and moved its strings.
        for (std::string& word : storage) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
    }
    // Leaves out the null pointer that closes argv.
    int Argc() const { return static_cast<int>(argv.size()) - 1; }
    const OptionDeclaration* DeclarationOf(int code) const {
        // A code below FirstOptionCode wraps to a huge index here, but the test of the code comes
        // first, so it yields nullptr.
        size_t index = static_cast<size_t>(code - FirstOptionCode);
        return code >= FirstOptionCode && index < declarations.size() ? declarations[index]
                                                                      : nullptr;
    }
};

// Why getopt_long refused the word it just read ('?').
std::string Refusal(const Parser& parser) {
    // optopt holds one of our codes when the option is known but was misused, which for '?' means
    // a flag with a value, as in --confirm=yes.
    if (const OptionDeclaration* declared = parser.DeclarationOf(optopt)) {
        return std::string("--") + declared->name + " takes no value";
    }
    // A short option leaves its letter in optopt: -x is reported as "unknown option -x".
    if (optopt != 0) {
        return std::string("unknown option -") + static_cast<char>(optopt);
    }
    // For an unknown or ambiguous long option optopt is 0, so the name comes from the word just
    // passed, without its value: --dbb=x is reported as --dbb.
    return "unknown option " + std::string(OptionWord(parser.argv[optind - 1]));
}

// Checks the value of the option just read and keeps it.
bool Take(const OptionDeclaration& declared, const char* value,
          std::vector<std::pair<const OptionDeclaration*, std::string>>& given,
          std::string& error) {
    std::string name = std::string("--") + declared.name;
    // Declarations are compared by address, so a repeat is noticed however its value was written.
    if (!declared.repeats) {
        for (const auto& [earlier, text] : given) {
            if (earlier == &declared) {
                error = name + " is given twice";
                return false;
            }
        }
    }
    int64_t number = 0;
    // The number is only checked here. Its text is what gets stored, and CommandLine::Number
    // parses it again when asked.
    if (declared.kind == OptionKind::Number &&
        !ParseNumberIn(value, declared.least, declared.most, number)) {
        error = name + " takes a number from " + RangeText(declared) + ", not \"" + value + "\"";
        return false;
    }
    // A flag has no value and is stored with an empty text; its presence in the list is what Has
    // looks for.
    given.emplace_back(&declared, value ? value : "");
    return true;
}

} // namespace

// from_chars takes neither leading blanks nor a plus sign, and the whole text must be used up.
// With a range of 0 to 65535, "80" passes, "80x" stops before the end and "70000" parses but lies
// outside. In the last two cases number has already been overwritten, so use it only when true is
// returned.
bool ParseNumberIn(std::string_view text, int64_t least, int64_t most, int64_t& number) {
    const char* end = text.data() + text.size();
    auto [stop, status] = std::from_chars(text.data(), end, number);
    return !text.empty() && status == std::errc() && stop == end && number >= least &&
           number <= most;
}

// The words exclude the command's own. Earlier contents of line are dropped first, but a refusal
// can leave it holding the options read so far, so it is usable only after true.
bool ParseCommandLine(const std::vector<std::string>& words, const OptionGroups& groups,
                      CommandLine& line, std::string& error) {
    Parser parser(words, groups);
    line.specs_ = parser.declarations;
    line.given_.clear();
    line.operands.clear();
    optind = 0; // starts getopt_long afresh
    opterr = 0; // the refusals are ours to word
    // "-": operands come back in order (code 1) whatever POSIXLY_CORRECT says; ":": a missing
    // value is told apart from an unknown option.
    int code = 0;
    while ((code = getopt_long(parser.Argc(), parser.argv.data(), "-:", parser.longs.data(),
                               nullptr)) != -1) {
        if (code == 1) {
            line.operands.push_back(optarg);
            continue;
        }
        if (code == ':') {
            const OptionDeclaration* declared = parser.DeclarationOf(optopt);
            error = std::string("--") + (declared ? declared->name : "") + " needs a value";
            return false;
        }
        const OptionDeclaration* declared = parser.DeclarationOf(code);
        if (code == '?' || !declared) {
            error = Refusal(parser);
            return false;
        }
        // getopt_long takes any unambiguous abbreviation; only the whole name is an option.
        bool separate = optarg && optarg == parser.argv[optind - 1];
        // With "--port 80" optarg is the whole last word read, so the option stands two places
        // before optind. With "--port=80" optarg points inside the option's own word, one place
        // before. Comparing the pointers tells the two apart.
        std::string_view word = OptionWord(parser.argv[optind - (separate ? 2 : 1)]);
        // For example, --conf would be accepted by getopt_long for --confirm, but the words differ
        // and it is refused.
        if (word != std::string("--") + declared->name) {
            error = "unknown option " + std::string(word);
            return false;
        }
        if (!Take(*declared, optarg, line.given_, error)) {
            return false;
        }
    }
    // getopt_long steps over the "--" itself and stops, so the words after it become operands even
    // when they begin with a dash.
    for (int i = optind; i < parser.Argc(); ++i) { // after "--"
        line.operands.push_back(parser.argv[i]);
    }
    return true;
}

const OptionDeclaration* CommandLine::Find(std::string_view name) const {
    for (const OptionDeclaration* declared : specs_) {
        if (name == declared->name) {
            return declared;
        }
    }
    return nullptr;
}

// Tells whether the option was really given; a default does not count. An undeclared name gives
// false, because no stored entry has a null declaration.
bool CommandLine::Has(std::string_view name) const {
    const OptionDeclaration* declared = Find(name);
    for (const auto& [given, value] : given_) {
        if (given == declared) {
            return true;
        }
    }
    return false;
}

// For a repeated option this is the first value given; All returns the rest as well.
std::string CommandLine::Text(std::string_view name) const {
    const OptionDeclaration* declared = Find(name);
    for (const auto& [given, value] : given_) {
        if (given == declared) {
            return value;
        }
    }
    return declared && declared->fallback ? declared->fallback : "";
}

// Going through Text lets a default pass the same parsing and range check as a given value. An
// undeclared name gives 0.
int64_t CommandLine::Number(std::string_view name) const {
    const OptionDeclaration* declared = Find(name);
    int64_t number = 0;
    if (declared && ParseNumberIn(Text(name), declared->least, declared->most, number)) {
        return number;
    }
    return 0;
}

// Defaults are not included, so an option that was not given yields an empty list.
std::vector<std::string> CommandLine::All(std::string_view name) const {
    const OptionDeclaration* declared = Find(name);
    std::vector<std::string> values;
    for (const auto& [given, value] : given_) {
        if (given == declared) {
            values.push_back(value);
        }
    }
    return values;
}

} // namespace voxserver
