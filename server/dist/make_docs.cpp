// Writes the manual page and the packaged configuration file from the command table, so that
// every command and option the binary takes is in both, with the help the binary gives:
//   voxserver_docs man TEMPLATE     the page, the commands in place of the line "@COMMANDS@"
//   voxserver_docs config TEMPLATE  the file, the options of serve in place of "@OPTIONS@"
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/command_support.h"
#include "cli/command_table.h"

using namespace voxserver;

namespace {

// The settings the package starts with; every other option stays at its default, commented.
struct PackagedSetting {
    const char* name;
    const char* value;
};
constexpr PackagedSetting PackagedSettings[] = {
    {"db", "/var/lib/voxserver/voxserver.db"},
    {"listen", "127.0.0.1"},
    {"port", "8080"},
    {"log", "/var/log/voxserver/voxserver.log"},
    {"metrics-address", "127.0.0.1:9464"},
};

// Text for roff: backslashes and hyphens escaped, no line taken for a request.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        out += c == '\\' ? "\\e" : c == '-' ? "\\-" : std::string(1, c);
        lineStart = c == '\n';
    }
    return out;
}

void WriteManOption(std::ostream& out, const OptionDeclaration& declared) {
    out << ".TP\n\\fB" << Roff(std::string("--") + declared.name) << "\\fR";
    if (declared.kind != OptionKind::Flag) {
        out << " \\fI" << Roff(declared.value) << "\\fR";
    }
    out << "\n" << Roff(std::string(declared.help) + OptionNotes(declared)) << "\n";
}

// One section per command: its usage as the help shows it, then its own options (--db, which
// every command that opens the database takes, is told of once, before them).
void WriteManCommands(std::ostream& out) {
    for (const Command& command : Commands()) {
        std::string title =
            command.sub ? std::string(command.name) + " " + command.sub : std::string(command.name);
        out << ".SS \"" << Roff(title) << "\"\n.nf\n" << Roff(command.usage) << ".fi\n";
        for (std::span<const OptionDeclaration> group : command.options) {
            if (group.data() == std::begin(DatabaseOptions)) {
                continue;
            }
            for (const OptionDeclaration& declared : group) {
                WriteManOption(out, declared);
            }
        }
    }
}

const char* PackagedValue(std::string_view name) {
    for (const PackagedSetting& setting : PackagedSettings) {
        if (name == setting.name) {
            return setting.value;
        }
    }
    return nullptr;
}

// What a commented-out line shows: the default, the server's own where the help gives it ("10
// unless given"), else what the value is ("FILE").
std::string ShownValue(const OptionDeclaration& declared) {
    if (declared.fallback) {
        return declared.fallback;
    }
    std::string_view help = declared.help;
    size_t at = help.find(" unless given");
    if (at == std::string_view::npos || at == 0) {
        return declared.value;
    }
    size_t begin = help.find_last_of(' ', at - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    return std::string(help.substr(begin, at - begin));
}

// Every option of serve but --config, its help as a comment, set as packaged or commented out.
void WriteConfigOptions(std::ostream& out) {
    for (const Command& command : Commands()) {
        if (std::string_view(command.name) != "serve") {
            continue;
        }
        for (std::span<const OptionDeclaration> group : command.options) {
            for (const OptionDeclaration& declared : group) {
                if (std::string_view(declared.name) == "config") {
                    continue;
                }
                if (declared.kind == OptionKind::Flag) {
                    // The file sets values and a flag takes none; the package test fails on such an
                    // option.
                    out << "\n# --" << declared.name << ": " << declared.help
                        << "; on the command line only\n";
                    continue;
                }
                const char* packaged = PackagedValue(declared.name);
                out << "\n# --" << declared.name << ": " << declared.help << OptionNotes(declared)
                    << "\n"
                    << (packaged ? "" : "#") << declared.name << " = "
                    << (packaged ? std::string(packaged) : ShownValue(declared)) << "\n";
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "man" && kind != "config") {
        std::cerr << "usage: voxserver_docs man|config TEMPLATE\n";
        return 2;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::cerr << "voxserver_docs: cannot read " << argv[2] << "\n";
        return 1;
    }
    std::string marker = kind == "man" ? "@COMMANDS@" : "@OPTIONS@";
    bool placed = false;
    for (std::string line; std::getline(in, line);) {
        if (line != marker) {
            std::cout << line << "\n";
        } else if (kind == "man") {
            WriteManCommands(std::cout);
            placed = true;
        } else {
            WriteConfigOptions(std::cout);
            placed = true;
        }
    }
    if (!placed) {
        std::cerr << "voxserver_docs: no line " << marker << " in " << argv[2] << "\n";
        return 1;
    }
    return std::cout.good() ? 0 : 1;
}
