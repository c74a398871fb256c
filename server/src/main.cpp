// voxserver: the organisation's campaign server and its administration commands.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "campaign_store.h"
#include "exports.h"
#include "feed_builder.h"
#include "schema.h"
#include "smtp_delivery.h"
#include "sqlite_db.h"
#include "text/text_routines.h"
#include "vox_server.h"

using namespace voxserver;

namespace {

// The command line as Parse leaves it. Options sit in a multimap, without their dashes, because
// some, such as --recipient, may be repeated.
struct Arguments {
    std::vector<std::string> words; // command, subcommand and operands
    std::multimap<std::string, std::string> options;

    // For a repeated option find may return any of its values, so options that can repeat are read
    // with All. An option given as "--name=" yields its empty value, not the fallback.
    std::string Option(const std::string& name, const std::string& fallback = "") const {
        auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // Equal keys keep their order of insertion, so the values come back in the order of the
    // command line.
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> values;
        auto [first, last] = options.equal_range(name);
        for (auto it = first; it != last; ++it) {
            values.push_back(it->second);
        }
        return values;
    }
};

constexpr char Usage[] =
    "usage: voxserver COMMAND [--db PATH] ...   (the database defaults to ./voxserver.db)\n"
    "  init                                  create the database or bring its schema up to date\n"
    "  serve [--listen ADDR] [--port N] [--threads N] [--log FILE]\n"
    "        [--smtp-relay HOST:PORT --smtp-from ADDR [--smtp-interval SECONDS]]\n"
    "                                        answer the program; prints the port when listening\n"
    "  publish FILE                          publish a campaign file's items, in its order, first\n"
    "  publish --kind action|message|weblink|forwardlink --name NAME --title TEXT\n"
    "        [--text TEXT] [--link URL] [--subject TEXT] [--recipient CAPTION~CODE~0|1]...\n"
    "  recipient CODE --name NAME --address EMAIL   add or change a recipient's address\n"
    "  list                                  the items, published ones in campaign order\n"
    "  reorder NAME...                       put these published items first, in this order\n"
    "  withdraw NAME...                      take items out of the campaign\n"
    "  publish-version VERSION FILE [--note TEXT]   publish a signed program release\n"
    "  votes list | votes export [--out FILE]\n"
    "  invitations export [--out FILE]\n"
    "  outbox export [--out FILE]\n"
    "  outbox deliver --smtp-relay HOST:PORT --smtp-from ADDR [--limit N]\n"
    "  installations export [--out FILE]\n"
    "  tallies                               Yes and No per question and per state\n";

// Each option takes a value, as "--name=value" or "--name value"; there are no bare flags. In the
// second form the next word is taken whatever it is, even one that starts with "--". False also
// when no command word is left, which main answers with the usage text.
bool Parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.starts_with("--")) {
            size_t equals = word.find('=');
            if (equals != std::string::npos) {
                args.options.emplace(word.substr(2, equals - 2), word.substr(equals + 1));
            } else if (i + 1 < argc) {
                args.options.emplace(word.substr(2), argv[++i]);
            } else {
                std::cerr << "voxserver: " << word << " needs a value\n";
                return false;
            }
        } else {
            args.words.push_back(word);
        }
    }
    return !args.words.empty();
}

// Prints the reason itself when the database does not open, so callers return 1 on null without
// calling Fail.
std::unique_ptr<Database> OpenDb(const Arguments& args) {
    std::string error;
    std::string path = args.Option("db", "voxserver.db");
    auto db = Database::Open(path, error);
    if (!db) {
        std::cerr << "voxserver: " << error << "\n";
    }
    return db;
}

// Binary mode keeps the bytes as they are, which a program release needs. An empty file is a
// success with empty contents.
bool ReadFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Returns the exit code 1, so that a command can end with "return Fail(...)".
int Fail(const std::string& message) {
    std::cerr << "voxserver: " << message << "\n";
    return 1;
}

// Writes to --out FILE, or to standard output.
int Export(const Arguments& args, bool (*write)(Database&, std::ostream&)) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    // The output file is opened after the database, since opening it empties it: a database that
    // does not open leaves an earlier export in place.
    if (args.Has("out")) {
        std::ofstream out(args.Option("out"), std::ios::binary);
        if (!out || !write(*db, out)) {
            return Fail("cannot write " + args.Option("out"));
        }
        return 0;
    }
    return write(*db, std::cout) ? 0 : Fail("export failed");
}

int Init(const Arguments& args) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    std::cout << "database ready (schema " << SchemaVersion() << ")\n";
    return 0;
}

// Builds the feed just to report how much of the campaign fits in it. The callers' own work is
// done by now, so a campaign that cannot be loaded drops the report without changing their exit
// code.
void PrintFeedWarnings(Database& db) {
    Campaign campaign;
    std::string error;
    if (!LoadCampaign(db, campaign, error)) {
        return;
    }
    BuiltFeed feed = BuildFeed(campaign, false, 0);
    std::cout << "the feed carries " << feed.slots << " of " << campaign.items.size()
              << " published items (" << feed.bytes.size() << " bytes)\n";
    if (feed.itemsLeftOut) {
        std::cout << "note: " << feed.itemsLeftOut
                  << " published items wait for a free slot (six slots, " << FeedBodyBudget
                  << " bytes)\n";
    }
}

// Both forms, a file or one item made from options, fill the same CampaignFile. That happens
// before the database is opened, so input that cannot be read or parsed changes nothing. When a
// file is named, the item options are ignored.
int Publish(const Arguments& args) {
    CampaignFile file;
    std::string error;
    if (args.words.size() == 2) {
        std::string text;
        if (!ReadFile(args.words[1], text)) {
            return Fail("cannot read " + args.words[1]);
        }
        if (!ParseCampaignFile(text, file, error)) {
            return Fail(args.words[1] + ": " + error);
        }
    } else if (args.words.size() == 1 && args.Has("name")) {
        CampaignItem item;
        if (!ParseKind(args.Option("kind", "action"), item.kind)) {
            return Fail("--kind is action, message, weblink or forwardlink");
        }
        item.name = args.Option("name");
        item.title = args.Option("title");
        item.text = args.Option("text");
        item.link = args.Option("link");
        item.subject = args.Option("subject");
        for (const std::string& entry : args.All("recipient")) {
            // One entry that does not parse ends the command; the item is not published with the
            // recipients read so far.
            RecipientEntry recipient;
            if (!ParseRecipientEntry(entry, recipient, error)) {
                return Fail(error);
            }
            item.recipients.push_back(recipient);
        }
        file.items.push_back(item);
    } else {
        return Fail("publish takes a campaign file, or --name with the item's fields");
    }
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    if (!PublishCampaign(*db, file, error)) {
        return Fail(error);
    }
    std::cout << "published " << file.items.size() << " items, " << file.recipients.size()
              << " recipients\n";
    PrintFeedWarnings(*db);
    return 0;
}

// An option left out reaches SetRecipient as an empty string; its verdict comes back through
// error.
int SetRecipientCommand(const Arguments& args) {
    if (args.words.size() != 2) {
        return Fail("recipient takes CODE --name NAME --address EMAIL");
    }
    auto db = OpenDb(args);
    std::string error;
    if (!db) {
        return 1;
    }
    if (!SetRecipient(*db, {args.words[1], args.Option("name"), args.Option("address")}, error)) {
        return Fail(error);
    }
    return 0;
}

int List(const Arguments& args) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    for (const ListedItem& item : ListItems(*db)) {
        char line[128];
        // A position of 0 is shown as "-". snprintf cuts the fixed columns to fit the buffer, so
        // the title is streamed after them, where its length does not matter.
        std::snprintf(line, sizeof line, "%3s  %-11s %-16s %6lld votes  ",
                      item.position ? std::to_string(item.position).c_str() : "-",
                      item.kind.c_str(), item.name.c_str(), static_cast<long long>(item.votes));
        std::cout << line << item.title << "\n";
    }
    PrintFeedWarnings(*db);
    return 0;
}

// Serves both reorder and withdraw, which differ in the one call below. words[0] is the command
// itself, so the names start at the second word.
int ChangeOrder(const Arguments& args, bool withdraw) {
    std::vector<std::string> names(args.words.begin() + 1, args.words.end());
    if (names.empty()) {
        return Fail("name the items");
    }
    auto db = OpenDb(args);
    std::string error;
    if (!db) {
        return 1;
    }
    if (!(withdraw ? WithdrawItems(*db, names, error) : ReorderItems(*db, names, error))) {
        return Fail(error);
    }
    PrintFeedWarnings(*db);
    return 0;
}

int PublishVersionCommand(const Arguments& args) {
    if (args.words.size() != 3) {
        return Fail("publish-version takes VERSION FILE");
    }
    std::string program;
    if (!ReadFile(args.words[2], program)) {
        return Fail("cannot read " + args.words[2]);
    }
    auto db = OpenDb(args);
    std::string error;
    if (!db) {
        return 1;
    }
    // Looked up before PublishVersion, while the database still holds the release the new one is
    // compared with. The outcome is a note at most: publishing goes on, and a campaign that fails
    // to load or has no release skips it.
    Campaign campaign;
    if (LoadCampaign(*db, campaign, error) && campaign.release &&
        CompareText(args.words[1].c_str(), campaign.release->version.c_str()) != -1) {
        std::cout << "note: " << args.words[1] << " does not sort after "
                  << campaign.release->version << "; programs of version "
                  << campaign.release->version << " will not be offered it\n";
    }
    if (!PublishVersion(*db, args.words[1], program, args.Option("note"), error)) {
        return Fail(error);
    }
    std::cout << "published version " << args.words[1] << " (" << program.size()
              << " bytes); programs older than it are offered the upgrade\n";
    return 0;
}

// Has the signature of the export writers, so Export can run it and "votes list" accepts --out
// too. A vote without recipients is still listed, with a count of 0.
bool ListVotes(Database& db, std::ostream& out) {
    Statement rows(db, "SELECT id, received_at, question_code, vote, email, state, "
                       "(SELECT COUNT(*) FROM vote_recipients r WHERE r.vote_id = v.id) "
                       "FROM votes v ORDER BY id");
    while (rows.Step()) {
        out << rows.Int(0) << "  " << rows.Text(1) << "  " << rows.Text(2) << "  " << rows.Text(3)
            << "  " << rows.Text(4) << "  " << rows.Text(5) << "  " << rows.Int(6)
            << " recipients\n";
    }
    // Step is false at the end of the rows and on an error alike; Failed tells the two apart.
    return !rows.Failed();
}

// Shared by Deliver and Serve. Without --smtp-relay, ParseRelay gets an empty text and fails for
// want of a host.
bool RelayOptions(const Arguments& args, SmtpRelay& relay, std::string& error) {
    if (!ParseRelay(args.Option("smtp-relay"), relay, error)) {
        return false;
    }
    relay.from = args.Option("smtp-from");
    if (relay.from.empty()) {
        error = "--smtp-from gives the organisation's sender address";
        return false;
    }
    return true;
}

// Runs a single round and exits with 1 when a message was not sent, so that a script can tell. The
// relay options are checked before the database is opened.
int Deliver(const Arguments& args) {
    SmtpRelay relay;
    std::string error;
    if (!RelayOptions(args, relay, error)) {
        return Fail(error);
    }
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    // atoi turns a limit that is not a number into 0, and the round then sends nothing.
    DeliveryReport report =
        DeliverOutbox(*db, relay, std::atoi(args.Option("limit", "1000").c_str()));
    std::cout << report.sent << " sent, " << report.failed << " failed\n";
    return report.failed ? 1 : 0;
}

int Tallies(const Arguments& args) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    PrintTallies(LoadTallies(*db), std::cout);
    return 0;
}

// Runs until SIGINT or SIGTERM. The order matters: options and log first, then the signals
// blocked, then the server started, and the log closed after the server has stopped.
int Serve(const Arguments& args) {
    ServerOptions options;
    options.dbPath = args.Option("db", "voxserver.db");
    options.host = args.Option("listen", "127.0.0.1");
    options.port = std::atoi(args.Option("port", "0").c_str());
    options.threads = std::atoi(args.Option("threads", "0").c_str());
    if (args.Has("lock-wait")) {
        // Zero, a negative number or a word that is not a number becomes 1 millisecond.
        options.voteLockWait =
            std::chrono::milliseconds(std::max(1, std::atoi(args.Option("lock-wait").c_str())));
    }
    FILE* log = nullptr;
    if (args.Has("log")) {
        // Append mode keeps the lines of earlier runs. The file is opened and closed here; the
        // server gets the bare pointer.
        log = std::fopen(args.Option("log").c_str(), "a");
        if (!log) {
            return Fail("cannot open " + args.Option("log"));
        }
        options.log = log;
    }
    // Without --smtp-relay the other --smtp options are not looked at.
    if (args.Has("smtp-relay")) {
        SmtpRelay relay;
        std::string error;
        if (!RelayOptions(args, relay, error)) {
            return Fail(error);
        }
        options.relay = relay;
        // At least one second, so that "--smtp-interval 0" does not make delivery run without a
        // pause.
        options.deliveryInterval = std::chrono::seconds(
            std::max(1, std::atoi(args.Option("smtp-interval", "30").c_str())));
    }
    // Every thread inherits the blocked signals; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before Start, as a thread takes its signal mask from the one that creates it. A
    // thread left with SIGTERM unblocked could receive it, and its default action ends the process
    // without Stop. A signal that arrives during Start stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    VoxServer server;
    std::string error;
    if (!server.Start(options, error)) {
        return Fail(error);
    }
    // Standard output carries the bare port number for a program that started this one; endl
    // flushes it at once, since the process now waits and a pipe would otherwise hold it back. The
    // line for people goes to standard error.
    std::cout << server.Port() << std::endl;
    std::fprintf(stderr, "voxserver: listening on http://%s:%d/\n", options.host.c_str(),
                 server.Port());
    int received = 0;
    // Either signal ends the wait, and both lead to the same orderly stop.
    sigwait(&signals, &received);
    server.Stop();
    // After Stop, because the server holds the same pointer while it runs.
    if (log) {
        std::fclose(log);
    }
    return 0;
}

// One row of the table main searches; run returns the exit code of the process.
struct Command {
    const char* name;
    const char* sub; // nullptr: no subcommand
    int (*run)(const Arguments&);
};

// Names are compared whole, so "publish" does not catch "publish-version". Lambdas without
// captures convert to the plain function pointer and fix the extra argument of ChangeOrder or
// Export.
constexpr Command Commands[] = {
    {"init", nullptr, Init},
    {"serve", nullptr, Serve},
    {"publish", nullptr, Publish},
    {"recipient", nullptr, SetRecipientCommand},
    {"list", nullptr, List},
    {"reorder", nullptr, [](const Arguments& a) { return ChangeOrder(a, false); }},
    {"withdraw", nullptr, [](const Arguments& a) { return ChangeOrder(a, true); }},
    {"publish-version", nullptr, PublishVersionCommand},
    {"votes", "list", [](const Arguments& a) { return Export(a, ListVotes); }},
    {"votes", "export", [](const Arguments& a) { return Export(a, ExportVotes); }},
    {"invitations", "export", [](const Arguments& a) { return Export(a, ExportInvitations); }},
    {"outbox", "export", [](const Arguments& a) { return Export(a, ExportOutbox); }},
    {"outbox", "deliver", Deliver},
    {"installations", "export", [](const Arguments& a) { return Export(a, ExportInstallations); }},
    {"tallies", nullptr, Tallies},
};

} // namespace

// Exit codes: 2 for a command line that names no known command, otherwise what the command
// returns, 0 or 1.
int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        std::cerr << Usage;
        return 2;
    }
    for (const Command& command : Commands) {
        if (args.words[0] != command.name) {
            continue;
        }
        if (command.sub) {
            // A row with another subcommand is passed over and the search goes on: "votes export"
            // skips the "votes list" row and matches the next. "votes" alone matches none and ends
            // at the usage text.
            if (args.words.size() < 2 || args.words[1] != command.sub) {
                continue;
            }
            // The words "votes", "export" become just "export", so a command finds its operands
            // from words[1] on, with or without a subcommand.
            args.words.erase(args.words.begin()); // the subcommand stands in for the command
        }
        return command.run(args);
    }
    std::cerr << Usage;
    return 2;
}
