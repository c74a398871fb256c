#include "cli/command_line.h"

#include <charconv>
#include <getopt.h>

namespace voxserver {
namespace {

// getopt_long reports an option by this code plus its index among the specs.
constexpr int FirstOptionCode = 256;

// "--name" of "--name=value" or "--name".
std::string_view OptionWord(std::string_view word) {
    return word.substr(0, word.find('='));
}

std::string RangeText(const OptionSpec& spec) {
    return std::to_string(spec.least) + " to " + std::to_string(spec.most);
}

struct Parser {
    std::vector<const OptionSpec*> specs;
    std::vector<std::string> storage; // getopt_long may reorder argv: it gets copies
    std::vector<char*> argv;
    std::vector<option> longs;

    Parser(const std::vector<std::string>& words, const OptionGroups& groups) {
        for (std::span<const OptionSpec> group : groups) {
            for (const OptionSpec& spec : group) {
                specs.push_back(&spec);
            }
        }
        for (size_t i = 0; i < specs.size(); ++i) {
            int has = specs[i]->kind == OptionKind::Flag ? no_argument : required_argument;
            longs.push_back({specs[i]->name, has, nullptr, FirstOptionCode + static_cast<int>(i)});
        }
        longs.push_back({nullptr, 0, nullptr, 0});
        storage.push_back("voxserver");
        storage.insert(storage.end(), words.begin(), words.end());
        for (std::string& word : storage) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
    }
    int Argc() const { return static_cast<int>(argv.size()) - 1; }
    const OptionSpec* SpecOf(int code) const {
        size_t index = static_cast<size_t>(code - FirstOptionCode);
        return code >= FirstOptionCode && index < specs.size() ? specs[index] : nullptr;
    }
};

// Why getopt_long refused the word it just read ('?').
std::string Refusal(const Parser& parser) {
    if (const OptionSpec* spec = parser.SpecOf(optopt)) {
        return std::string("--") + spec->name + " takes no value";
    }
    if (optopt != 0) {
        return std::string("unknown option -") + static_cast<char>(optopt);
    }
    return "unknown option " + std::string(OptionWord(parser.argv[optind - 1]));
}

// Checks the value of the option just read and keeps it.
bool Take(const OptionSpec& spec, const char* value,
          std::vector<std::pair<const OptionSpec*, std::string>>& given, std::string& error) {
    std::string name = std::string("--") + spec.name;
    if (!spec.repeats) {
        for (const auto& [earlier, text] : given) {
            if (earlier == &spec) {
                error = name + " is given twice";
                return false;
            }
        }
    }
    int64_t number = 0;
    if (spec.kind == OptionKind::Number && !ParseNumberIn(value, spec.least, spec.most, number)) {
        error = name + " takes a number from " + RangeText(spec) + ", not \"" + value + "\"";
        return false;
    }
    given.emplace_back(&spec, value ? value : "");
    return true;
}

} // namespace

bool ParseNumberIn(std::string_view text, int64_t least, int64_t most, int64_t& number) {
    const char* end = text.data() + text.size();
    auto [stop, status] = std::from_chars(text.data(), end, number);
    return !text.empty() && status == std::errc() && stop == end && number >= least &&
           number <= most;
}

bool ParseCommandLine(const std::vector<std::string>& words, const OptionGroups& groups,
                      CommandLine& line, std::string& error) {
    Parser parser(words, groups);
    line.specs_ = parser.specs;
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
            const OptionSpec* spec = parser.SpecOf(optopt);
            error = std::string("--") + (spec ? spec->name : "") + " needs a value";
            return false;
        }
        const OptionSpec* spec = parser.SpecOf(code);
        if (code == '?' || !spec) {
            error = Refusal(parser);
            return false;
        }
        // getopt_long takes any unambiguous abbreviation; only the whole name is an option.
        bool separate = optarg && optarg == parser.argv[optind - 1];
        std::string_view word = OptionWord(parser.argv[optind - (separate ? 2 : 1)]);
        if (word != std::string("--") + spec->name) {
            error = "unknown option " + std::string(word);
            return false;
        }
        if (!Take(*spec, optarg, line.given_, error)) {
            return false;
        }
    }
    for (int i = optind; i < parser.Argc(); ++i) { // after "--"
        line.operands.push_back(parser.argv[i]);
    }
    return true;
}

const OptionSpec* CommandLine::Find(std::string_view name) const {
    for (const OptionSpec* spec : specs_) {
        if (name == spec->name) {
            return spec;
        }
    }
    return nullptr;
}

bool CommandLine::Has(std::string_view name) const {
    const OptionSpec* spec = Find(name);
    for (const auto& [given, value] : given_) {
        if (given == spec) {
            return true;
        }
    }
    return false;
}

std::string CommandLine::Text(std::string_view name) const {
    const OptionSpec* spec = Find(name);
    for (const auto& [given, value] : given_) {
        if (given == spec) {
            return value;
        }
    }
    return spec && spec->fallback ? spec->fallback : "";
}

int64_t CommandLine::Number(std::string_view name) const {
    const OptionSpec* spec = Find(name);
    int64_t number = 0;
    if (spec && ParseNumberIn(Text(name), spec->least, spec->most, number)) {
        return number;
    }
    return 0;
}

std::vector<std::string> CommandLine::All(std::string_view name) const {
    const OptionSpec* spec = Find(name);
    std::vector<std::string> values;
    for (const auto& [given, value] : given_) {
        if (given == spec) {
            values.push_back(value);
        }
    }
    return values;
}

} // namespace voxserver
