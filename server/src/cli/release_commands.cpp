/*
 * Publishes, lists and withdraws releases of the program. Publishing checks the file first and
 * then stores the bytes that the check returned, so the file is not read again in between. Both
 * changing commands pass the local actor along with the change, and report success only after the
 * store has accepted it.
 */
#include "cli/release_commands.h"

#include <iostream>

#include "campaign/campaign_store.h"
#include "campaign/release_upload.h"
#include "cli/command_support.h"
#include "storage/audit.h"
#include "storage/database.h"

namespace voxserver {

int PublishVersionCommand(const CommandLine& line) {
    if (line.operands.size() != 2) {
        return Fail("publish-version takes VERSION FILE --publisher CERT [--authority CA]");
    }
    const std::string& version = line.operands[0];
    std::string program;
    std::string error;
    // With no --authority the second member is empty, which stands for the system's authorities.
    ReleaseTrust trust{line.Text("publisher"), line.Text("authority")};
    // Runs before the database is opened, so a refused file touches nothing stored.
    if (!CheckReleaseProgram(version, line.operands[1], trust, program, error)) {
        return Fail(error);
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    AuditActor by = LocalActor();
    if (!PublishVersion(*db, version, program, line.Text("note"), error, &by)) {
        return Fail("not published: " + error);
    }
    std::cout << "published version " << version << " ("
              << Count(static_cast<int64_t>(program.size()), "byte")
              << "); programs older than it are offered the upgrade\n";
    return 0;
}

int ListReleasesCommand(const CommandLine& line) {
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    std::vector<ListedRelease> releases = ListReleases(*db);
    if (releases.empty()) {
        std::cout << "no release is published\n";
    }
    for (const ListedRelease& release : releases) {
        // The order of the tests matters: the current release is named first, and only then does
        // an empty withdrawal time mean superseded.
        std::string state = release.current               ? "current, offered to older programs"
                            : release.withdrawnAt.empty() ? "superseded"
                                                          : "withdrawn " + release.withdrawnAt;
        // snprintf cuts the text at 159 characters; the state and the note, which can be long, are
        // streamed separately and stay whole. Version "1.2.0" is padded with ten spaces to line up
        // the columns.
        char text[160];
        std::snprintf(text, sizeof text, "%-15s  published %s  %12s  ", release.version.c_str(),
                      release.publishedAt.c_str(), Count(release.bytes, "byte").c_str());
        std::cout << text << state << (release.note.empty() ? "" : "  " + release.note) << "\n";
    }
    return 0;
}

int WithdrawReleaseCommand(const CommandLine& line) {
    if (line.operands.size() != 1) {
        return Fail("releases withdraw takes VERSION");
    }
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    const std::string& version = line.operands[0];
    std::string error;
    AuditActor by = LocalActor();
    if (!WithdrawRelease(*db, version, error, &by)) {
        return Fail(error);
    }
    std::cout << "withdrew version " << version << "; it is no longer offered";
    Campaign campaign;
    // Loaded after the withdrawal, so this is the release offered from now on. A campaign that
    // does not load only shortens the message, as the withdrawal is already done.
    if (LoadCampaign(*db, campaign, error) && campaign.release) {
        std::cout << "; programs older than " << campaign.release->version
                  << " are offered that release";
    }
    std::cout << "\n";
    return 0;
}

} // namespace voxserver
