// voxserver: the organisation's campaign server and its administration commands.
#include <algorithm>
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

#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "campaign/recipient_match.h"
#include "campaign/release_check.h"
#include "cli/directory_commands.h"
#include "mail/smtp_delivery.h"
#include "storage/database.h"
#include "storage/database_copy.h"
#include "storage/schema.h"
#include "text/text_routines.h"
#include "votes/exports.h"
#include "votes/published_tallies.h"
#include "web/vox_server.h"

using namespace voxserver;

namespace {

struct Arguments {
    std::vector<std::string> words; // command, subcommand and operands
    bool help = false;              // --help: say how the command is used, do nothing
    std::multimap<std::string, std::string> options;

    std::string Option(const std::string& name, const std::string& fallback = "") const {
        auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> values;
        auto [first, last] = options.equal_range(name);
        for (auto it = first; it != last; ++it) {
            values.push_back(it->second);
        }
        return values;
    }
};

constexpr char UsageHead[] =
    "usage: voxserver COMMAND [--db PATH|postgresql://...] ...   (default ./voxserver.db)\n"
    "       voxserver COMMAND --help            that command alone\n";

// "1 vote", "2 votes".
std::string Count(int64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

bool Parse(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            args.help = true;
        } else if (word.starts_with("--")) {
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
    return !args.words.empty() || args.help;
}

std::unique_ptr<Database> OpenDb(const Arguments& args) {
    std::string error;
    std::string path = args.Option("db", "voxserver.db");
    auto db = Database::Open(path, error);
    if (!db) {
        // A connection string may carry a password: only a file path is repeated.
        std::cerr << "voxserver: " << (IsPostgresLocation(path) ? "PostgreSQL" : path) << ": "
                  << error << "\n";
    }
    return db;
}

bool ReadFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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

void PrintFeedWarnings(Database& db) {
    Campaign campaign;
    std::string error;
    if (!LoadCampaign(db, campaign, error)) {
        return;
    }
    // Roles expand per voter; the count is that of a voter whose offices are not known.
    BuiltFeed feed = BuildFeed(TailorCampaign(campaign, OfficeDirectory::Unknown), false, 0);
    std::cout << "the feed carries " << feed.slots << " of "
              << Count(static_cast<int64_t>(campaign.items.size()), "published item") << " ("
              << feed.bytes.size() << " of " << FeedBodyBudget << " bytes)\n";
    for (const FeedPlacement& placement : feed.placements) {
        if (placement.wait != FeedWait::Carried) {
            std::cout << "  " << placement.name << " " << FeedWaitReason(placement) << "\n";
        }
    }
}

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
    std::cout << "published " << Count(static_cast<int64_t>(file.items.size()), "item") << ", "
              << Count(static_cast<int64_t>(file.recipients.size()), "recipient") << "\n";
    PrintFeedWarnings(*db);
    return 0;
}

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
        std::snprintf(line, sizeof line, "%3s  %-11s %-16s %12s  ",
                      item.position ? std::to_string(item.position).c_str() : "-",
                      item.kind.c_str(), item.name.c_str(), Count(item.votes, "vote").c_str());
        std::cout << line << item.title << "\n";
    }
    PrintFeedWarnings(*db);
    return 0;
}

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
        return Fail("publish-version takes VERSION FILE --publisher CERT [--authority CA]");
    }
    const std::string& version = args.words[1];
    const std::string& path = args.words[2];
    if (!IsVersionText(version)) {
        return Fail("a version is 1 to 15 letters, digits, '.', '-' or '_'");
    }
    std::string program;
    if (!ReadFile(path, program)) {
        return Fail("cannot read " + path);
    }
    std::string error;
    ReleaseTrust trust{args.Option("publisher"), args.Option("authority")};
    if (!CheckReleaseFile(path, version, trust, error)) {
        return Fail("not published: " + error);
    }
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    if (!PublishVersion(*db, version, program, args.Option("note"), error)) {
        return Fail("not published: " + error);
    }
    std::cout << "published version " << version << " (" << Count(program.size(), "byte")
              << "); programs older than it are offered the upgrade\n";
    return 0;
}

int ListReleasesCommand(const Arguments& args) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    std::vector<ListedRelease> releases = ListReleases(*db);
    if (releases.empty()) {
        std::cout << "no release is published\n";
    }
    for (const ListedRelease& release : releases) {
        std::string state = release.current               ? "current, offered to older programs"
                            : release.withdrawnAt.empty() ? "superseded"
                                                          : "withdrawn " + release.withdrawnAt;
        char line[160];
        std::snprintf(line, sizeof line, "%-15s  published %s  %12s  ", release.version.c_str(),
                      release.publishedAt.c_str(), Count(release.bytes, "byte").c_str());
        std::cout << line << state << (release.note.empty() ? "" : "  " + release.note) << "\n";
    }
    return 0;
}

int WithdrawReleaseCommand(const Arguments& args) {
    if (args.words.size() != 2) {
        return Fail("releases withdraw takes VERSION");
    }
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    std::string error;
    if (!WithdrawRelease(*db, args.words[1], error)) {
        return Fail(error);
    }
    std::cout << "withdrew version " << args.words[1] << "; it is no longer offered";
    Campaign campaign;
    if (LoadCampaign(*db, campaign, error) && campaign.release) {
        std::cout << "; programs older than " << campaign.release->version
                  << " are offered that release";
    }
    std::cout << "\n";
    return 0;
}

bool ListVotes(Database& db, std::ostream& out) {
    Statement rows(db, "SELECT id, received_at, question_code, vote, email, state, "
                       "(SELECT COUNT(*) FROM vote_recipients r WHERE r.vote_id = v.id) "
                       "FROM votes v ORDER BY id");
    while (rows.Step()) {
        out << rows.Int(0) << "  " << rows.Text(1) << "  " << rows.Text(2) << "  " << rows.Text(3)
            << "  " << rows.Text(4) << "  " << rows.Text(5) << "  "
            << Count(rows.Int(6), "recipient") << "\n";
    }
    return !rows.Failed();
}

bool RelayOptions(const Arguments& args, SmtpRelay& relay, std::string& error) {
    if (!ParseRelay(args.Option("smtp-relay"), relay, error)) {
        return false;
    }
    relay.from = args.Option("smtp-from");
    if (relay.from.empty()) {
        error = "--smtp-from gives the organisation's sender address";
        return false;
    }
    relay.caFile = args.Option("smtp-ca");
    relay.timeoutSeconds = std::atoi(args.Option("smtp-timeout", "30").c_str());
    return LoadRelayCredentials(args.Option("smtp-user"), args.Option("smtp-password-file"), relay,
                                error);
}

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
    DeliveryReport report =
        DeliverOutbox(*db, relay, std::atoi(args.Option("limit", "1000").c_str()));
    std::cout << DescribeDelivery(report) << "\n";
    return report.failed ? 1 : 0;
}

// Copies the database of --db into DEST (a new database of either engine), every vote kept.
int MigrateTo(const Arguments& args) {
    if (args.words.size() != 2) {
        return Fail("migrate-to needs the destination: migrate-to DEST --db SOURCE");
    }
    auto from = OpenDb(args);
    if (!from) {
        return 1;
    }
    const std::string& destination = args.words[1];
    std::string error;
    auto to = Database::Open(destination, error);
    if (!to) {
        return Fail((IsPostgresLocation(destination) ? "PostgreSQL" : destination) + ": " + error);
    }
    CopyReport report;
    if (!CopyDatabase(*from, *to, report, error)) {
        return Fail("nothing was copied: " + error);
    }
    for (const auto& [table, rows] : report.tables) {
        std::cout << "copied " << rows << " rows of " << table << "\n";
    }
    return 0;
}

int Tallies(const Arguments& args) {
    auto db = OpenDb(args);
    if (!db) {
        return 1;
    }
    if (args.Has("by")) {
        if (args.Option("by") != "district") {
            return Fail("tallies --by takes district");
        }
        return DistrictTalliesCommand(*db, args.Option("threshold"), std::cout, std::cerr);
    }
    int64_t threshold = TallyThresholdDefault;
    if (args.Has("threshold")) {
        threshold = std::atoll(args.Option("threshold").c_str());
        if (threshold < 1) {
            return Fail("--threshold is a number of votes, 1 or more");
        }
    }
    PrintTallies(LoadPublishedTallies(*db, threshold).questions, std::cout);
    return 0;
}

int Serve(const Arguments& args) {
    ServerOptions options;
    options.dbPath = args.Option("db", "voxserver.db");
    options.host = args.Option("listen", "127.0.0.1");
    options.port = std::atoi(args.Option("port", "0").c_str());
    options.threads = std::atoi(args.Option("threads", "0").c_str());
    if (args.Has("lock-wait")) {
        options.voteLockWait =
            std::chrono::milliseconds(std::max(1, std::atoi(args.Option("lock-wait").c_str())));
    }
    if (args.Has("tally-threshold")) {
        options.tallyThreshold = std::atoll(args.Option("tally-threshold").c_str());
        if (options.tallyThreshold < 1) {
            return Fail("--tally-threshold is a number of votes, 1 or more");
        }
    }
    if (args.Has("tally-interval")) {
        options.tallyInterval =
            std::chrono::seconds(std::max(0, std::atoi(args.Option("tally-interval").c_str())));
    }
    if (args.Has("deadline")) {
        int seconds = std::atoi(args.Option("deadline").c_str());
        if (seconds < 1) {
            return Fail("--deadline takes a number of seconds, at least 1");
        }
        options.requestDeadline = std::chrono::seconds(seconds);
    }
    if (args.Has("per-address")) {
        std::string bound = args.Option("per-address");
        if (bound.empty() || bound.find_first_not_of("0123456789") != std::string::npos ||
            bound.size() > 6) {
            return Fail("--per-address takes a number of connections (0: no bound)");
        }
        options.connectionsPerAddress = static_cast<unsigned>(std::atoi(bound.c_str()));
    }
    FILE* log = nullptr;
    if (args.Has("log")) {
        log = std::fopen(args.Option("log").c_str(), "a");
        if (!log) {
            return Fail("cannot open " + args.Option("log"));
        }
        options.log = log;
    }
    if (args.Has("smtp-relay")) {
        SmtpRelay relay;
        std::string error;
        if (!RelayOptions(args, relay, error)) {
            return Fail(error);
        }
        options.relay = relay;
        options.deliveryInterval = std::chrono::seconds(
            std::max(1, std::atoi(args.Option("smtp-interval", "30").c_str())));
    }
    // Every thread inherits the blocked signals; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    VoxServer server;
    std::string error;
    if (!server.Start(options, error)) {
        return Fail(error);
    }
    std::cout << server.Port() << std::endl;
    std::fprintf(stderr, "voxserver: listening on http://%s:%d/\n", options.host.c_str(),
                 server.Port());
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    if (log) {
        std::fclose(log);
    }
    return 0;
}

int Import(const Arguments& args, Imported what) {
    if (args.words.size() != 2) {
        return Fail("import takes one CSV file");
    }
    auto db = OpenDb(args);
    return db ? DirectoryImport(*db, what, args.words[1], std::cout, std::cerr) : 1;
}

int Lookup(const Arguments& args) {
    if (args.words.size() != 2) {
        return Fail("districts lookup takes a ZIP code");
    }
    auto db = OpenDb(args);
    return db ? DistrictsLookup(*db, args.words[1], args.Option("state"), std::cout, std::cerr) : 1;
}

struct Command {
    const char* name;
    const char* sub; // nullptr: no subcommand
    int (*run)(const Arguments&);
    const char* usage; // its lines of the usage text
};

constexpr Command Commands[] = {
    {"init", nullptr, Init,
     "  init                                  create the database, or bring its schema up\n"
     "                                        to date\n"},
    {"serve", nullptr, Serve,
     "  serve [--listen ADDR] [--port N] [--threads N] [--log FILE]\n"
     "        [--deadline SECONDS] [--per-address N] [--lock-wait MS] [--tally-threshold N]\n"
     "        [--tally-interval SECONDS]\n"
     "        [--smtp-relay HOST:PORT --smtp-from ADDR [--smtp-interval SECONDS] RELAY...]\n"
     "                                        answer the program; prints the port when listening;\n"
     "                                        a vote waits MS (2000) for a busy database,\n"
     "                                        then gets 503;\n"
     "                                        public tallies show a state from N votes (10)\n"},
    {"publish", nullptr, Publish,
     "  publish FILE                          publish a campaign file's items, in its order,\n"
     "                                        ahead of the others\n"
     "  publish --kind action|message|weblink|forwardlink --name NAME --title TEXT\n"
     "        [--text TEXT] [--link URL] [--subject TEXT] [--recipient CAPTION~CODE~0|1]...\n"},
    {"recipient", nullptr, SetRecipientCommand,
     "  recipient CODE --name NAME --address EMAIL   add or change a recipient's address\n"},
    {"list", nullptr, List,
     "  list                                  the items, published ones in campaign order, and\n"
     "                                        which of them the feed carries\n"},
    {"reorder", nullptr, [](const Arguments& a) { return ChangeOrder(a, false); },
     "  reorder NAME...                       put these published items first, in this order\n"},
    {"withdraw", nullptr, [](const Arguments& a) { return ChangeOrder(a, true); },
     "  withdraw NAME...                      take items out of the campaign\n"},
    {"publish-version", nullptr, PublishVersionCommand,
     "  publish-version VERSION FILE --publisher CERT [--authority CA] [--note TEXT]\n"
     "                                        publish a program release: FILE must be signed by\n"
     "                                        the publisher of CERT (chained to CA, else to the\n"
     "                                        system's authorities), name Voxtally VERSION in its\n"
     "                                        version information, and be newer than the\n"
     "                                        current release\n"},
    {"releases", "list", ListReleasesCommand,
     "  releases list                         every release, the current one marked\n"},
    {"releases", "withdraw", WithdrawReleaseCommand,
     "  releases withdraw VERSION             never offer this release again\n"},
    {"votes", "list", [](const Arguments& a) { return Export(a, ListVotes); },
     "  votes list                            one line per vote\n"},
    {"votes", "export", [](const Arguments& a) { return Export(a, ExportVotes); },
     "  votes export [--out FILE]             the votes as CSV\n"},
    {"invitations", "export", [](const Arguments& a) { return Export(a, ExportInvitations); },
     "  invitations export [--out FILE]       the friends invited, as CSV\n"},
    {"outbox", "export", [](const Arguments& a) { return Export(a, ExportOutbox); },
     "  outbox export [--out FILE]            the forwarded messages, as CSV\n"},
    {"outbox", "deliver", Deliver,
     "  outbox deliver --smtp-relay HOST:PORT --smtp-from ADDR [--limit N] RELAY...\n"
     "                                        send the unsent messages once\n"
     "        RELAY: [--smtp-user NAME [--smtp-password-file FILE]] [--smtp-ca FILE]\n"
     "               [--smtp-timeout SECONDS]; the password is read from FILE, else from\n"
     "               VOX_SMTP_PASSWORD; STARTTLS is required unless the relay is loopback;\n"
     "               HOST:PORT may be smtps://HOST:PORT (TLS from the start)\n"},
    {"installations", "export", [](const Arguments& a) { return Export(a, ExportInstallations); },
     "  installations export [--out FILE]     what each installation reported, as CSV\n"},
    {"tallies", nullptr, Tallies,
     "  tallies [--by district] [--threshold N]   Yes and No per question and per state, or per\n"
     "                                        district; fewer than N votes (10) count as\n"
     "                                        \"other\"\n"},
    {"recipients", "import", [](const Arguments& a) { return Import(a, Imported::Offices); },
     "  recipients import FILE.csv            replace the directory of offices\n"},
    {"recipients", "list", [](const Arguments& a) { return Export(a, ListRecipients); },
     "  recipients list                       the campaign's recipients and the offices\n"},
    {"districts", "import", [](const Arguments& a) { return Import(a, Imported::Crosswalk); },
     "  districts import FILE.csv             replace the ZIP-to-district crosswalk\n"},
    {"districts", "lookup", Lookup,
     "  districts lookup ZIP [--state XX]     the districts and offices of a ZIP code\n"},
    {"webforms", "export", [](const Arguments& a) { return Export(a, ExportWebFormMessages); },
     "  webforms export [--out FILE]          messages for offices with a web form only\n"},
    {"migrate-to", nullptr, MigrateTo,
     "  migrate-to DEST                       copy the whole database into DEST, a new database\n"},
};

void PrintUsage(std::ostream& out, const std::string& only = "") {
    out << UsageHead;
    const char* last = nullptr;
    for (const Command& command : Commands) {
        // A command with subcommands lists each once.
        if ((only.empty() || only == command.name) && command.usage != last) {
            out << command.usage;
            last = command.usage;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        PrintUsage(std::cerr);
        return 2;
    }
    if (args.help) {
        bool known = !args.words.empty() &&
                     std::any_of(std::begin(Commands), std::end(Commands),
                                 [&](const Command& c) { return args.words[0] == c.name; });
        PrintUsage(std::cout, known ? args.words[0] : "");
        return 0;
    }
    for (const Command& command : Commands) {
        if (args.words[0] != command.name) {
            continue;
        }
        if (command.sub) {
            if (args.words.size() < 2 || args.words[1] != command.sub) {
                continue;
            }
            args.words.erase(args.words.begin()); // the subcommand stands in for the command
        }
        return command.run(args);
    }
    std::cerr << "voxserver: no command \"" << args.words[0]
              << (args.words.size() > 1 ? " " + args.words[1] : "") << "\"\n";
    PrintUsage(std::cerr);
    return 2;
}
