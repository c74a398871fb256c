/*
 * Merges the options of a configuration file into a command's words before they are parsed.
 * AddConfigFile finds the file through --config, and ReadLine splits each line and tries it on the
 * command line parser, so that a bad value is reported with its line. Accepted lines become
 * "--name=value" words in front of the existing ones, except where the command line already gives
 * that option. The caller must still run ParseCommandLine on the result, which is where options
 * given twice are caught.
 */
#include "cli/config_file.h"

#include <fstream>

namespace voxserver {
namespace {

bool Declares(const OptionGroups& groups, const std::string& name) {
    for (std::span<const OptionDeclaration> group : groups) {
        for (const OptionDeclaration& declared : group) {
            if (name == declared.name) {
                return true;
            }
        }
    }
    return false;
}

// The value of --name in words ("" and false when absent); words after "--" are operands.
bool ValueIn(const std::vector<std::string>& words, const std::string& name, std::string& value) {
    for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        if (words[i] == "--" + name) {
            // A --config that ends the words counts as present with an empty value.
            value = i + 1 < words.size() ? words[i + 1] : "";
            return true;
        }
        // The '=' belongs to the prefix, so a longer option name that merely begins with this one
        // does not match.
        if (words[i].rfind("--" + name + "=", 0) == 0) {
            // Skips the two dashes, the name and the '=': for "--port=80" that is 4 + 3 = 7
            // characters, leaving "80".
            value = words[i].substr(name.size() + 3);
            return true;
        }
    }
    return false;
}

// The carriage return is trimmed too, so files with Windows line ends read the same.
std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// One line: nothing (blank, comment) or a name and its value, checked as the command line
// would check them.
bool ReadLine(const OptionGroups& groups, const std::string& raw, std::string& name,
              std::string& value, std::string& error) {
    // The comment is cut before anything else, so a value cannot contain '#'.
    std::string text = Trimmed(raw.substr(0, raw.find('#')));
    name.clear();
    if (text.empty()) {
        return true;
    }
    // The first '=' divides the line; later ones stay in the value.
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
        error = "\"" + text + "\" is not name = value";
        return false;
    }
    name = Trimmed(text.substr(0, equals));
    value = Trimmed(text.substr(equals + 1));
    // A file may not name another configuration file, since config is read from the words only.
    if (name == "config" || !Declares(groups, name)) {
        error = "\"" + name + "\" is no option here";
        return false;
    }
    // The line is parsed alone and the result thrown away; only the verdict and its message
    // matter. A flag is refused here, because the word always carries a '='.
    CommandLine alone;
    return ParseCommandLine({"--" + name + "=" + value}, groups, alone, error);
}

} // namespace

bool AddConfigFile(const OptionGroups& groups, std::vector<std::string>& words,
                   std::string& error) {
    std::string path;
    if (!Declares(groups, "config") || !ValueIn(words, "config", path) || path.empty()) {
        return true; // the parser refuses --config without its value
    }
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::string> fromFile;
    std::string raw, name, value, ignored;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(file, raw); ++number) {
        if (!ReadLine(groups, raw, name, value, error)) {
            error = path + ": line " + std::to_string(number) + ": " + error;
            return false;
        }
        // Only the original words are searched, not the lines already taken. An option set twice
        // in the file is therefore added twice, and the later parse refuses it unless it may
        // repeat.
        if (!name.empty() && !ValueIn(words, name, ignored)) {
            fromFile.push_back("--" + name + "=" + value);
        }
    }
    // Words change only after every line has passed, so a failure leaves them as they were. Going
    // in front keeps the new options ahead of any "--", after which they would be read as
    // operands.
    words.insert(words.begin(), fromFile.begin(), fromFile.end());
    return true;
}

} // namespace voxserver
