/*
 * Answers the public requests for feeds, updates, votes, confirmations and status pages, and runs
 * the listeners and background work around them. Dispatch picks a handler by method and path.
 * Handlers read one shared campaign snapshot, replaced whole when the campaign's revision changes,
 * so an answer that holds the old one can still finish. Votes, confirmations and queued chores go
 * through the committer; the feed path has its own reader. Start opens the writer first and the
 * listeners late; Stop ends the housekeeper, the mark reader and the writer before the listeners.
 */
#include "web/vox_server.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/form_body.h"
#include "campaign/campaign_store.h"
#include "campaign/feed_builder.h"
#include "campaign/feed_cache.h"
#include "mail/bounce_mailbox.h"
#include "mail/outbox_report.h"
#include "storage/database.h"
#include "storage/read_pool.h"
#include "model/release.h"
#include "votes/published_tallies.h"
#include "votes/exports.h"
#include "votes/installations.h"
#include "votes/tally_deltas.h"
#include "votes/mark_reads.h"
#include "votes/vote_committer.h"
#include "votes/vote_intake.h"
#include "votes/vote_store.h"
#include "votes/voter_erasure.h"
#include "web/admin/admin_server.h"
#include "web/confirmation_pages.h"
#include "web/delivery_section.h"
#include "web/client_address.h"
#include "web/http_front.h"
#include "web/https_redirect.h"
#include "web/rendered_page.h"
#include "web/request_log.h"
#include "web/server_metrics.h"
#include "web/status_page.h"
#include "web/tally_snapshot.h"
#include "web/tls_files.h"
#include "web/web_pages.h"

namespace voxserver {
namespace {

constexpr char FeedPath[] = "/cgi-bin/voxmain.cgi";
constexpr char UpdatePath[] = "/cgi-bin/voxnew.cgi";
// Answered to POST only: it is not in GetRoutes, so a GET of it ends as a 404.
constexpr char VotePath[] = "/cgi-bin/action3.cgi";
constexpr char ForwardPath[] = "/cgi-bin/forward.cgi";
constexpr char TextType[] = "text/plain; charset=windows-1252";

// What the server answers from, rebuilt whenever the campaign's revision changes.
struct ServedCampaign {
    Campaign campaign;
    // Declared after campaign, so it is destroyed before the campaign it refers to.
    std::unique_ptr<FeedCache> feeds; // reads campaign
    std::string updateBody;
};

// The campaign is moved to its final place first and the cache built on it there, since the cache
// keeps reading it. The result is handed out as const and shared; a change in the campaign makes a
// new one.
std::shared_ptr<const ServedCampaign> Serve(Campaign campaign, CacheCounts& feedCounts) {
    auto served = std::make_shared<ServedCampaign>();
    served->campaign = std::move(campaign);
    served->feeds = std::make_unique<FeedCache>(served->campaign, &feedCounts);
    if (served->campaign.release) {
        served->updateBody = EncodeUpdateBody(served->campaign.release->program);
    }
    return served;
}

// The dropped recipient codes for the log: codes only, anything else shown as '?'.
std::string DroppedCodes(const std::vector<std::string>& dropped) {
    std::string codes;
    for (const std::string& code : dropped) {
        // Codes are parted by single spaces. One that fails the code check may hold whatever the
        // client sent, so only a '?' stands for it in the log.
        codes += (codes.empty() ? "" : " ") + (IsCodeText(code, QuestionCodeMax) ? code : "?");
    }
    return codes;
}

Query QueryOf(const HttpRequest& req) {
    Query query;
    for (const auto& [name, value] : req.query) {
        // A field over either bound is left out whole rather than cut, so a page never works with
        // half a value.
        if (name.size() <= 64 && value.size() <= 8192) {
            query.emplace(std::string(name), std::string(value));
        }
    }
    return query;
}

} // namespace

// The state behind VoxServer, kept apart from its header. Handlers run on the front ends' threads,
// posted chores on the writer, CheckCampaign with the mark reader and Housekeep on its own thread,
// so what they share is atomic, has a mutex, or is set up before the listeners open.
struct VoxServer::Impl {
    ServerOptions options;
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<ReadPool> readers;
    VoteCommitter committer;
    std::unique_ptr<InstallationTracker> installations;
    std::unique_ptr<MarkReads> markReads; // the feed path's reads, off the front end's threads
    // Each of these three flags is true while its chore is queued or unfinished on the writer, so
    // that repeated requests for it do not pile up there.
    std::atomic<bool> flushQueued{false};
    std::atomic<bool> retentionQueued{false};
    std::atomic<bool> foldQueued{false};
    HttpFront front;
    HttpFront redirectFront; // with HTTPS and a redirecting port only
    HttpFront metricsFront;  // with a metrics address only
    AdminServer admin;       // with an administration port only
    ServerMetrics metrics;
    std::mutex renewMutex;
    std::unique_ptr<RenderedPage> statusPage;
    std::unique_ptr<RenderedPage> deliverySection;
    std::unique_ptr<RenderedPage> statusChart;
    NewSerialLimit newSerials; // new installations per client address
    std::unique_ptr<TallySnapshot> tallySnapshot;
    bool started = false;
    std::thread housekeeper;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    // Guarded by stopMutex; the housekeeper waits on stopSignal for it.
    bool stopping = false;

    // Guards served and lastCheck, and is held only for short looks and swaps. Loading a campaign
    // happens outside it, under refreshMutex, which is taken before this one where both are
    // needed.
    std::mutex campaignMutex;
    std::shared_ptr<const ServedCampaign> served;
    std::chrono::steady_clock::time_point lastCheck;
    std::mutex refreshMutex;

    // The campaign for pages and votes, checked at most once per campaignCheck. The request that
    // finds the check due reloads on its own thread; unlike Served, this can therefore wait for
    // the database.
    std::shared_ptr<const ServedCampaign> Current() {
        auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(campaignMutex);
            if (now - lastCheck < options.campaignCheck) {
                return served;
            }
        }
        // One request reloads while the others go on with what they have.
        if (refreshMutex.try_lock()) {
            // try_lock already took the mutex; adopt_lock only makes sure it is released on
            // leaving.
            std::lock_guard<std::mutex> refreshLock(refreshMutex, std::adopt_lock);
            Reload(false);
            std::lock_guard<std::mutex> lock(campaignMutex);
            // Set even when the reload failed, so a database in trouble is asked again after the
            // interval and not by every request. The time is that of the request, before the
            // reload began.
            lastCheck = now;
        }
        std::lock_guard<std::mutex> lock(campaignMutex);
        return served;
    }

    // For callers without a connection: borrows one from the pool for the length of the reload.
    // With none to be had, the campaign served so far stays.
    bool Reload(bool force) {
        std::string error;
        ReadPool::Lease db = readers->Take(error);
        if (!db) {
            DatabaseError("campaign reload failed: " + error);
            return false;
        }
        return Reload(*db, force);
    }

    // Loads the campaign when its revision differs from the served one, or in any case when
    // forced. True means that what is served is current as of this check, also when nothing had to
    // be loaded.
    bool Reload(Database& db, bool force) {
        Campaign campaign;
        std::string error;
        int64_t revision = CampaignRevision(db);
        {
            std::lock_guard<std::mutex> campaignLock(campaignMutex);
            if (!force && served && served->campaign.revision == revision) {
                return true;
            }
        }
        // On failure served is untouched, so requests go on with the last campaign that could be
        // read.
        if (!LoadCampaign(db, campaign, error)) {
            DatabaseError("campaign reload failed: " + error);
            return false;
        }
        // Built before the lock is taken, so requests are held up only for the swap of the
        // pointer.
        auto fresh = Serve(std::move(campaign), metrics.Feeds());
        std::lock_guard<std::mutex> lock(campaignMutex);
        served = std::move(fresh);
        return true;
    }

    // The campaign as it stands, without a check or a database read; the feed path uses it so as
    // not to block a front end's thread.
    std::shared_ptr<const ServedCampaign> Served() {
        std::lock_guard<std::mutex> lock(campaignMutex);
        return served;
    }
    bool CampaignCheckDue() {
        auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(campaignMutex);
        return now - lastCheck >= options.campaignCheck;
    }
    // On the mark reader's connection, for the feeds that wait for it: the campaign's revision,
    // and the campaign again when it changed.
    void CheckCampaign(Database& db) {
        // Waits its turn, where Current would pass by: the feeds behind this round need the
        // outcome. It also keeps two loads from overlapping, which could put an older campaign
        // over a newer one.
        std::lock_guard<std::mutex> refreshLock(refreshMutex);
        {
            std::lock_guard<std::mutex> lock(campaignMutex);
            // Marked before the revision is read, so that requests arriving during the check no
            // longer see one as due and do not ask for another.
            lastCheck = std::chrono::steady_clock::now();
        }
        // A change found: the feeds waiting for this check wait for the campaign it loads.
        if (CampaignRevision(db) != Served()->campaign.revision) {
            markReads->HoldRound();
        }
        // Not forced: the revision is compared again, and an unchanged campaign is left as it is.
        Reload(db, false);
    }

    // A change made elsewhere (a command, the administration, another server) is read within a
    // check's interval even while no feed asks, so that the first feed after it carries it: a
    // feed waits only briefly for the reader and would otherwise get the campaign before.
    void CheckCampaignUnasked() {
        if (CampaignCheckDue()) {
            // An empty serial asks for no mark and true asks for the campaign check; nobody waits
            // for the answer, so the callback does nothing.
            markReads->Read(Serial16(), true, [](const MarkRead&) {});
        }
    }

    // The readers, the installations, the campaign and the feed path's reads, before the first
    // request.
    bool PrepareFeeds(std::string& error) {
        // The order matters: the readers supply the connections for the preload and the first
        // campaign, and the mark reader comes last because its check reads the served campaign,
        // which must exist by then.
        readers = std::make_unique<ReadPool>(options.dbPath);
        installations = std::make_unique<InstallationTracker>(IsPostgresLocation(options.dbPath),
                                                              options.installationsMax);
        // Without a connection the preload is passed over here; the forced reload right after
        // needs one as well and decides whether the start fails.
        if (ReadPool::Lease db = readers->Take(error)) {
            installations->Preload(*db);
        }
        if (!Reload(true)) {
            error = "cannot read the campaign";
            return false;
        }
        // The campaign was just read, so the first requests find no check due.
        lastCheck = std::chrono::steady_clock::now();
        markReads = std::make_unique<MarkReads>(options.dbPath, options.feedReadWait,
                                                [this](Database& db) { CheckCampaign(db); });
        return true;
    }

    void Log(const std::string& line) { log->Line(line); }
    void DatabaseError(const std::string& line) {
        metrics.CountDatabaseError();
        Log(line);
    }

    // Hands the installations' changes to the writer unless a flush is already under way. The
    // front ends call this through SendFeed and the housekeeper on its schedule.
    void QueueInstallationFlush() {
        // exchange sets the flag and returns what it was in one step, so of two threads arriving
        // together just one posts the chore.
        if (flushQueued.exchange(true)) {
            return;
        }
        // The chore is given a way to ask whether votes are waiting, since it shares the writer
        // with them.
        auto chore = installations->FlushChore([this] { return committer.VotesWaiting(); });
        committer.Post([this, chore](Database& db) {
            bool more = chore(db);
            // True keeps the chore going on the writer, and the flag stays set until its last
            // round.
            if (!more) {
                flushQueued = false;
            }
            return more;
        });
    }

    // Erases the expired personal fields on the writer, a batch per transaction, so that votes
    // wait at most one batch.
    void QueueRetention() {
        if (retentionQueued.exchange(true)) {
            return;
        }
        // Worked out once per run: all its batches use the same cutoff, and so does the line in
        // the log.
        std::string cutoff = RetentionCutoff(options.clock(), options.retentionDays);
        // Shared with the chore, which outlives this call and adds to the same counts in each
        // batch.
        auto erased = std::make_shared<ErasureCounts>();
        committer.Post([this, cutoff, erased](Database& db) {
            constexpr int Batch = 500;
            std::string error;
            int64_t done = EraseExpiredVotes(db, cutoff, Batch, *erased, error);
            if (done < 0) {
                Log("retention: " + error);
            }
            // A full batch means more may be left. With 1200 expired votes the rounds erase 500,
            // 500 and 200, and the third ends the run; with exactly 1000, a third round finds 0
            // and ends it. A failure is below 0 and ends it too, until the next retention check.
            if (done == Batch) {
                return true;
            }
            // One line for the whole run, with the total of its batches, and none when nothing had
            // expired.
            if (erased->votes > 0) {
                Log("retention: personal data of " + std::to_string(erased->votes) +
                    " votes received before " + cutoff + " erased");
            }
            retentionQueued = false;
            return false;
        });
    }

    // Folds the tallies' changes on the writer, a bounded step per transaction, so that votes
    // wait at most one step (PostgreSQL; SQLite keeps its tallies itself).
    void QueueTallyFold() {
        // The location is tested first, so that with SQLite the flag is never set. With it set and
        // no chore to clear it, nothing would be folded again.
        if (!IsPostgresLocation(options.dbPath) || foldQueued.exchange(true)) {
            return;
        }
        committer.Post([this](Database& db) {
            constexpr int64_t Step = 5000;
            std::string error;
            int64_t folded = FoldTallyDeltas(db, Step, error);
            if (folded < 0) {
                Log("tallies: " + error);
            }
            // A full step asks for another: 12000 changes take steps of 5000, 5000 and 2000. A
            // short step or a failure frees the flag, and the next scheduled fold starts afresh.
            if (folded == Step) {
                return true;
            }
            foldQueued = false;
            return false;
        });
    }

    // What a feed request says about its sender, each text cut to a fixed length so that an
    // oversized parameter goes no further. Nothing is checked here: HandleFeed tests the serial,
    // and ChooseFeed compares the version.
    static FeedRequestReport ReportOf(const HttpRequest& req) {
        auto field = [&req](const char* name, size_t maxLength) {
            return req.Param(name).substr(0, maxLength);
        };
        FeedRequestReport report;
        report.serial = field("ser", 32);
        report.clientTime = field("time", 16);
        report.version = field("ver", 15);
        report.state = field("state", 2);
        report.zip5 = field("zip5", 10);
        // Only the exact value "1" counts as automatic; a missing or different one is 0.
        report.automatic = req.Param("auto") == "1" ? 1 : 0;
        return report;
    }

    // The feeds a request is answered from: its voter's, with the release offered to an older
    // program.
    struct FeedChoice {
        // Keeps the campaign alive, and with it the cache that variants points into.
        std::shared_ptr<const ServedCampaign> current;
        const FeedVariants* variants;
        bool offerUpgrade;
        // The first index of feeds tells whether the upgrade is offered, the second whether the
        // alert flag is set. The action is read from the variant without the alert.
        int64_t NewestAction() const { return variants->feeds[offerUpgrade][0].newestAction; }
    };
    static FeedChoice ChooseFeed(std::shared_ptr<const ServedCampaign> current,
                                 const FeedRequestReport& report) {
        const Campaign& campaign = current->campaign;
        // Zeroed and one longer than the 15 characters copied at most, so the text always ends in
        // a NUL, which copy does not write.
        char version[16] = {};
        report.version.copy(version, sizeof version - 1);
        // Only an answer of -1, the sender's version being the older, brings the offer; any other
        // result gives the plain feed. Without a release the comparison is not reached.
        bool offerUpgrade =
            campaign.release && VersionOrder(version, campaign.release->version.c_str()) == -1;
        const FeedVariants& variants = current->feeds->For(report.state, report.zip5);
        // Moving the pointer does not move the campaign, so the variants found just before stay
        // where they are.
        return {std::move(current), &variants, offerUpgrade};
    }

    // After a read: memory decides where it can, as for a feed that read nothing (the campaign
    // may be all that was read), and the stored mark where it cannot.
    void SendFeed(const FeedChoice& choice, bool tracked, const HttpRequest& req,
                  const MarkRead& read, HttpReply& reply) {
        FeedRequestReport report = ReportOf(req);
        // A request without a valid serial keeps this false: there is no installation to remember
        // the alert for, so it gets the feed without one.
        std::optional<bool> alert = false;
        if (tracked) {
            std::string client = AddressBlock(req.client);
            // The address block, not the full address, is what new serials are counted under.
            alert =
                installations->SentFromMemory(report, choice.NewestAction(), &newSerials, client);
            // Empty means that memory could not tell; only then is the mark just read used.
            if (!alert) {
                alert = installations->SentAfterRead(report, choice.NewestAction(), read,
                                                     &newSerials, client);
            }
        }
        SendFeed(choice, *alert, reply);
    }

    void SendFeed(const FeedChoice& choice, bool alert, HttpReply& reply) {
        // The flush is queued by the request that finds it due, without waiting for the
        // housekeeper's next round.
        if (installations->Due()) {
            QueueInstallationFlush();
        }
        // The bytes live in the served campaign's cache as long as the campaign itself.
        const BuiltFeed& feed = choice.variants->feeds[choice.offerUpgrade][alert ? 1 : 0];
        HttpResponse res;
        res.contentType = "application/octet-stream";
        // Shares ownership of the whole served campaign while pointing at the bytes within it:
        // nothing is copied, and a reload while the answer is being sent cannot free them.
        res.sharedBody = std::shared_ptr<const std::string>(choice.current, &feed.bytes);
        reply.Send(std::move(res));
    }

    // The alert flag goes once to each installation for each newer action. What the server
    // knows answers at once; a stored mark to read, or the campaign's revision, is read by the
    // mark reader, and the request answered when it comes, or from memory when it is late.
    void HandleFeed(const HttpRequest& req, HttpReply reply) {
        // Two ways lead to SendFeed: straight from memory when no campaign check is due and memory
        // knows the installation, or else through the mark reader, which answers later on the held
        // reply.
        FeedRequestReport report = ReportOf(req);
        bool tracked = IsSerialText(report.serial);
        bool checkDue = CampaignCheckDue();
        // With a check due even a known installation goes through the reader, so that its feed can
        // carry a change the check finds.
        if (!checkDue) {
            FeedChoice choice = ChooseFeed(Served(), report);
            // Three results: true or false settle the alert, and an empty one means the stored
            // mark has to be read. An untracked request is settled at once as false.
            std::optional<bool> alert =
                tracked ? installations->SentFromMemory(report, choice.NewestAction(), &newSerials,
                                                        AddressBlock(req.client))
                        : false;
            if (alert) {
                SendFeed(choice, *alert, reply);
                return;
            }
        }
        // The request and its views stay while its reply is held.
        markReads->Read(tracked ? Serial16(report.serial) : Serial16(), checkDue,
                        [this, &req, report, tracked, reply](const MarkRead& read) mutable {
                            // The feed is chosen here and not before the read, because the check
                            // that came with it may have replaced the campaign. Whether the sender
                            // is tracked cannot change in between.
                            SendFeed(ChooseFeed(Served(), report), tracked, req, read, reply);
                        });
    }

    void HandleUpdate(const HttpRequest&, HttpResponse& res) {
        auto current = Current();
        // Current is held in a local so that the release tested here and the body sent below come
        // from the same campaign.
        if (!current->campaign.release) {
            res.status = 404;
            res.Set("No program release is published.\r\n", TextType);
            return;
        }
        res.contentType = "text/plain";
        // The body was encoded once when the campaign was loaded; the answer shares it and keeps
        // that campaign alive until sent.
        res.sharedBody = std::shared_ptr<const std::string>(current, &current->updateBody);
    }

    // The answer to a vote: a page for a browser, the program's reply for the program.
    static HttpResponse VoteAnswer(int status, VoteReply kind, const VoteIntake& intake,
                                   const CampaignItem* action) {
        HttpResponse res;
        res.status = status;
        // A browser's page can also name the problem with the vote; the program's reply is made
        // without it.
        if (!intake.vote.FromProgram()) {
            res.Set(WebReply(kind, intake.vote, action, intake.problem), HtmlType);
        } else {
            res.Set(ProgramReply(kind, intake.vote, action), TextType);
        }
        return res;
    }

    // A body that is not read at all: a multipart form, or one over the limit.
    static bool RefuseUnreadVote(const HttpRequest& req, HttpReply& reply) {
        bool multipart = req.contentType.starts_with("multipart/form-data");
        if (!multipart && !req.bodyTooLarge) {
            return false;
        }
        HttpResponse res;
        // A multipart form is told as such (400) even when it is also too large (413). As the body
        // was not read, who sent it is unknown, and both get the plain refusal.
        res.status = multipart ? 400 : 413;
        res.Set(multipart ? "REFUSED\r\n<p>The vote could not be read.</p>\n"
                          : "REFUSED\r\n<p>The vote is too large.</p>\n",
                TextType);
        reply.Send(std::move(res));
        return true;
    }

    // A vote that cannot be stored: on an action closed since (200), or malformed (400).
    bool AnswerUnstorable(VoteIntake& intake, HttpReply& reply) {
        // The question is not in the campaign served, but the database may still know its action:
        // then it was a real one that no longer takes votes, and the voter is told so instead of
        // getting an error.
        if (intake.status == IntakeStatus::UnknownQuestion) {
            int64_t id;
            std::string title;
            bool published = false;
            bool known = false;
            std::string error;
            if (ReadPool::Lease db = readers->Take(error)) {
                known = FindActionByCode(*db, intake.vote.questionCode, id, title, published);
            }
            if (known) {
                reply.Send(VoteAnswer(200, VoteReply::Closed, intake, nullptr));
                return true;
            }
            // The status is still UnknownQuestion, so the vote falls through to the malformed
            // answer below, which shows this text to a browser.
            intake.problem = "qnum names no action";
        }
        if (intake.status != IntakeStatus::Ready) {
            reply.Send(VoteAnswer(400, VoteReply::Malformed, intake, nullptr));
            return true;
        }
        // Nothing was sent and the reply is still the caller's to use; after true it must not be
        // used again.
        return false;
    }

    // A vote over a bound gets the refusal the program shows for a server's status (and retries
    // later by hand), never a new kind of reply.
    static HttpResponse OverBound(bool web) {
        HttpResponse res;
        res.status = 429;
        constexpr char Text[] = "Too many votes have come from your network or in your name; "
                                "please try again later.";
        // A browser gets a whole page, the program a body beginning with REFUSED; the status is
        // 429 for both.
        if (web) {
            res.Set(Page("Please try again later",
                         std::string("<h1>Please try again later</h1>\n<p>") + Text + "</p>\n"),
                    HtmlType);
        } else {
            res.Set(std::string("REFUSED\r\n<p>") + Text + "</p>\n", TextType);
        }
        return res;
    }

    void HandleConfirmPage(const HttpRequest& req, HttpResponse& res) {
        // Opening the link only looks the token up; confirming takes the POST that HandleConfirm
        // answers. The token is cut to 128 characters before it reaches the database or the page.
        std::string token(req.Param("t").substr(0, 128));
        std::string error;
        ConfirmationView view;
        // Set beforehand, so that without a connection the page tells of a failure and not of an
        // unknown link.
        view.state = ConfirmationState::Failed;
        if (ReadPool::Lease db = readers->Take(error)) {
            view = LookUpConfirmation(*db, token, options.votePolicy.Now());
        }
        ConfirmationAnswer answer = ConfirmationPage(view, token);
        res.status = answer.status;
        res.Set(std::move(answer.page), HtmlType);
    }

    // The button: confirmed by the writer, answered once that is committed.
    void HandleConfirm(const HttpRequest& req, HttpReply reply) {
        std::vector<FormField> fields;
        std::string problem;
        std::string token;
        // A body that does not decode leaves the token empty and still goes to Confirm, so the
        // answer comes from the same place as for any other token.
        if (DecodeForm(req.body, fields, problem)) {
            for (const FormField& field : fields) {
                // With several fields named t the last one wins.
                token = field.name == "t" ? field.value : token;
            }
        }
        // Taken when the button's request arrives, so time spent in the writer's queue does not
        // count against the confirmation.
        int64_t now = options.votePolicy.Now();
        committer.Post([this, reply, token, now](Database& db) mutable {
            std::string error;
            ConfirmationView view = Confirm(db, token, now, error);
            if (!error.empty()) {
                Log("confirmation failed: " + error);
            }
            ConfirmationAnswer answer =
                ConfirmedPage(view, options.votePolicy.confirmation.trustPeriod);
            HttpResponse res;
            res.status = answer.status;
            res.Set(std::move(answer.page), HtmlType);
            reply.Send(std::move(res));
            // One round is enough: false tells the writer that this job is not to run again.
            return false;
        });
    }

    std::vector<RefusedCount> RefusedCounts() {
        std::string error;
        if (ReadPool::Lease db = readers->Take(error)) {
            return LoadRefusedCounts(*db);
        }
        // With no connection the list is empty and the status page is made without these counts,
        // rather than failing.
        return {};
    }

    // The answer goes once the vote's commit is durable; the connection waits, no thread.
    void SubmitVote(VoteIntake intake, std::shared_ptr<const ServedCampaign> current,
                    std::chrono::steady_clock::time_point arrived, const std::string& client,
                    HttpReply reply) {
        VoteJob job;
        // Counted from the arrival, so time spent reading the vote or reloading the campaign comes
        // out of the same wait.
        job.deadline = arrived + options.voteLockWait;
        // job.campaign is a bare pointer into this campaign, which may be replaced while the job
        // waits; keepAlive holds it until the job is done.
        job.keepAlive = current;
        job.campaign = &current->campaign;
        job.action = intake.action;
        // A copy: the intake keeps its own vote, which the answers below are made from after the
        // job has taken this one.
        job.vote = intake.vote;
        job.client = client;
        // Shared, like made below, so that copying the callback copies no vote and no finished
        // page.
        auto shared = std::make_shared<VoteIntake>(std::move(intake));
        // The likely answer is made here, not on the writer's thread, which every vote waits for:
        // on an action that asks for confirmation, a vote waiting for it.
        const VoteReply likely =
            shared->action->item.confirm ? VoteReply::AwaitingConfirmation : VoteReply::Stored;
        auto made =
            std::make_shared<HttpResponse>(VoteAnswer(200, likely, *shared, &shared->action->item));
        // Runs once the outcome is known, by when the request's handler has long returned, so it
        // owns all it uses. Each path sends exactly one reply, and each outcome is counted before
        // it is answered.
        job.done = [this, reply, shared, likely, made, client](StoreOutcome outcome,
                                                               const std::string& error) mutable {
            CountVote(outcome);
            if (outcome == StoreOutcome::Refused) {
                if (!error.empty()) {
                    Log(error); // once per bound's window, not per vote
                }
                reply.Send(OverBound(!shared->vote.FromProgram()));
                return;
            }
            // The voter must know that nothing was kept, hence a 503 and a body that asks to try
            // again. The program and a browser get the same text.
            if (outcome == StoreOutcome::Failed) {
                metrics.CountDatabaseError();
                if (!committer.DatabaseLost()) {
                    Log(client + " vote not stored: " + error); // a lost database is told once
                }
                HttpResponse res;
                res.status = 503;
                res.Set("REFUSED\r\n<p>The vote could not be stored; please try again.</p>\n",
                        TextType);
                reply.Send(std::move(res));
                return;
            }
            // Duplicate is what remains when the outcome is neither stored nor waiting for
            // something; Refused and Failed have returned above.
            VoteReply kind = outcome == StoreOutcome::Stored ? VoteReply::Stored
                             : outcome == StoreOutcome::AwaitingConfirmation
                                 ? VoteReply::AwaitingConfirmation
                             : outcome == StoreOutcome::AwaitingLink ? VoteReply::AwaitingLink
                                                                     : VoteReply::Duplicate;
            // Example: an action that asks for confirmation has AwaitingConfirmation made ready,
            // and that is sent as it is. If the vote turns out to be a duplicate, the ready answer
            // is dropped and the right one made below.
            if (kind == likely) {
                reply.Send(std::move(*made));
                return;
            }
            reply.Send(VoteAnswer(200, kind, *shared, &shared->action->item));
        };
        // Returns at once; from here on the callback alone answers.
        committer.Submit(std::move(job));
    }

    void HandleVote(const HttpRequest& req, HttpReply reply) {
        if (RefuseUnreadVote(req, reply)) {
            return;
        }
        auto arrived = std::chrono::steady_clock::now();
        auto current = Current();
        // Read against the same campaign that SubmitVote passes on, so the action found in it
        // stays valid for the job.
        VoteIntake intake = ReadVote(req.body, current->campaign);
        if (AnswerUnstorable(intake, reply)) {
            return;
        }
        // Recipients that do not fit the voter's address are left out, counted and logged, but the
        // vote goes on with the rest.
        if (!intake.vote.dropped.empty()) {
            metrics.CountDroppedRecipients(intake.vote.dropped.size());
            Log(req.client + " vote on " + intake.vote.questionCode + ": dropped " +
                DroppedCodes(intake.vote.dropped) + " (not recipients for the voter's address)");
        }
        SubmitVote(std::move(intake), std::move(current), arrived, req.client, std::move(reply));
    }

    using PageHandler = void (Impl::*)(const HttpRequest&, HttpResponse&);
    // A handler that answers through the reply, now or later.
    using ReplyHandler = void (Impl::*)(const HttpRequest&, HttpReply);
    // A path with one of two handlers, the other being null. Those that fill in a response are
    // answered by Dispatch; those that take the reply answer by themselves, possibly after
    // returning.
    struct Route {
        const char* path;
        PageHandler handler;
        ReplyHandler later; // set: answers in place of handler
    };

    void HandleForward(const HttpRequest& req, HttpResponse& res) {
        // The campaign returned by Current lives to the end of this statement, long enough for the
        // page to be made from it; the same holds for the index page.
        res.Set(ForwardPage(Current()->campaign, QueryOf(req)), HtmlType);
    }
    void HandleIndex(const HttpRequest&, HttpResponse& res) {
        res.Set(IndexPage(Current()->campaign), HtmlType);
    }
    void HandleActionHelp(const HttpRequest&, HttpResponse& res) {
        res.Set(ActionHelpPage(), HtmlType);
    }
    void HandleContactHelp(const HttpRequest&, HttpResponse& res) {
        res.Set(ContactHelpPage(), HtmlType);
    }
    // The tallies as the public may see them, from the last scheduled reading.
    std::shared_ptr<const PublishedTallies> PublicTallies(int64_t revision) {
        // The snapshot decides whether the function runs at all: within the interval and at the
        // same revision no connection is taken.
        return tallySnapshot->Get(revision, std::chrono::steady_clock::now(), [&] {
            std::string error;
            if (ReadPool::Lease db = readers->Take(error)) {
                return LoadPublishedTallies(*db, options.tallyThreshold);
            }
            Log("tallies not read: " + error);
            return PublishedTallies{};
        });
    }

    // The delivery section, read again at most once a minute: it counts the whole outbox.
    std::shared_ptr<const std::string> DeliveryOfOffices(int64_t revision) {
        return deliverySection->Get(revision, std::chrono::steady_clock::now(), [&] {
            std::string error;
            if (ReadPool::Lease db = readers->Take(error)) {
                return DeliverySection(LoadDeliveryReport(*db));
            }
            Log("delivery not read: " + error);
            // An empty section leaves the rest of the status page as it is.
            return std::string();
        });
    }

    // Three schedules meet here: the page is kept for its own age, and a new rendering takes the
    // tallies and the delivery section from their caches, which may be older. A changed revision
    // is passed to all of them.
    void HandleStatus(const HttpRequest&, HttpResponse& res) {
        auto current = Current();
        res.contentType = HtmlType;
        res.sharedBody =
            statusPage->Get(current->campaign.revision, std::chrono::steady_clock::now(), [&] {
                const FeedVariants& fixed = current->feeds->Fixed();
                auto tallies = PublicTallies(current->campaign.revision);
                // The first feed is the one without the upgrade offer, the second the one with it;
                // both are the variants without the alert flag.
                return StatusPage(current->campaign, fixed.feeds[0][0], fixed.feeds[1][0],
                                  tallies->questions, options.tallyThreshold,
                                  DistrictTallyTable(tallies->districts) +
                                      RefusedVotesSection(RefusedCounts()) +
                                      *DeliveryOfOffices(current->campaign.revision));
            });
    }
    void HandleStatusChart(const HttpRequest&, HttpResponse& res) {
        auto current = Current();
        res.contentType = "image/svg+xml";
        res.sharedBody =
            statusChart->Get(current->campaign.revision, std::chrono::steady_clock::now(), [&] {
                // The chart is rendered and kept apart from the page but takes its figures through
                // the same snapshot, so it triggers no reading of its own schedule.
                return TallyChart(PublicTallies(current->campaign.revision)->questions);
            });
    }

    // The pages answered to GET (and HEAD).
    static constexpr Route GetRoutes[] = {
        {FeedPath, nullptr, &Impl::HandleFeed},
        {UpdatePath, &Impl::HandleUpdate, nullptr},
        {ForwardPath, &Impl::HandleForward, nullptr},
        {"/main_index.php", &Impl::HandleIndex, nullptr},
        {"/", &Impl::HandleIndex, nullptr},
        {"/vx_help1.php", &Impl::HandleActionHelp, nullptr},
        {"/vx_help2.php", &Impl::HandleContactHelp, nullptr},
        {"/status", &Impl::HandleStatus, nullptr},
        {"/status.svg", &Impl::HandleStatusChart, nullptr},
        {ConfirmPath, &Impl::HandleConfirmPage, nullptr},
    };

    // The route a path is counted under in the metrics: one of the server's, or "other".
    static std::string_view RouteOf(std::string_view path) {
        // The table's own text is returned, not the request's, so made-up paths all count as
        // "other" and cannot add routes to the metrics. The vote path is added by hand because the
        // table holds only GET pages; a POST to the confirmation path is found in it.
        for (const Route& route : GetRoutes) {
            if (path == route.path) {
                return route.path;
            }
        }
        return path == VotePath ? VotePath : "other";
    }

    void CountVote(StoreOutcome outcome) {
        using Vote = ServerMetrics::Vote;
        // AwaitingLink has no count of its own and falls in with AwaitingConfirmation.
        metrics.CountVote(outcome == StoreOutcome::Stored      ? Vote::Stored
                          : outcome == StoreOutcome::Duplicate ? Vote::Duplicate
                          : outcome == StoreOutcome::Refused   ? Vote::Refused
                          : outcome == StoreOutcome::Failed    ? Vote::Failed
                                                               : Vote::AwaitingConfirmation);
    }

    // The metrics listener: GET /metrics alone, on one event loop.
    bool StartMetrics(std::string& error) {
        // Without a port there is nothing to start, and that is a success; StartAdmin and
        // StartRedirect treat their ports alike.
        if (!options.metricsPort) {
            return true;
        }
        HttpFrontOptions front;
        front.host = options.metricsHost;
        front.port = *options.metricsPort;
        front.threads = 1;
        // No body is taken here, as the one page is a GET.
        front.bodyMax = 0;
        front.requestDeadline = options.requestDeadline;
        front.handler = [this](const HttpRequest& req, HttpReply reply) {
            HttpResponse res;
            if (req.method == "GET" && req.path == "/metrics") {
                res.Set(MetricsPage(), "text/plain; version=0.0.4; charset=utf-8");
            } else {
                res.status = 404;
                res.Set("404\n", "text/plain");
            }
            reply.Send(std::move(res));
        };
        front.problem = [this](const std::string& text) { Log("metrics: " + text); };
        return metricsFront.Start(std::move(front), error);
    }

    // The web administration: its own listener, with the server's certificate when it has one.
    bool StartAdmin(const std::optional<TlsIdentity>& tls, std::string& error) {
        if (!options.adminPort) {
            return true;
        }
        // Filled in before the listener opens, since requests may arrive as soon as Start is
        // called.
        AdminContext& context = admin.Context();
        context.dbPath = options.dbPath;
        context.origins.extra = options.adminOrigins;
        context.tallyThreshold = options.tallyThreshold;
        context.releaseTrust = options.releaseTrust;
        context.clock = options.clock;
        context.log = [this](const std::string& text) { Log(text); };
        AdminListen listen;
        listen.host = options.adminHost;
        // Behind the balancer, each staff member's own address: the slow-down and the audit
        // trail count by it.
        listen.trustedProxy = options.trustedProxy;
        listen.port = *options.adminPort;
        listen.tls = tls;
        listen.requestDeadline = options.requestDeadline;
        listen.answered = [this](const HttpRequest& req, const HttpResponse& res) {
            char line[384];
            // The widths bound the line: 46 for the address, 16 for the method, 200 for the path
            // and up to 31 for the two numbers make at most 303 characters with the fixed text,
            // within the 384. The path is a view without a NUL at its end, so its length must be
            // given.
            int length = std::snprintf(line, sizeof line, "%.46s %.16s admin %.*s %d %zu",
                                       req.client.c_str(), req.method.c_str(),
                                       static_cast<int>(std::min<size_t>(req.path.size(), 200)),
                                       req.path.data(), res.status, res.Size());
            // A negative length is snprintf's failure and gives an empty line instead of a huge
            // size.
            log->Line(std::string_view(line, length > 0 ? static_cast<size_t>(length) : 0));
        };
        listen.problem = [this](const std::string& text) { Log("admin http: " + text); };
        return admin.Start(std::move(listen), error);
    }

    std::string MetricsPage() {
        ServerMetrics::Now now;
        std::string error;
        if (ReadPool::Lease db = readers->Take(error)) {
            now.outbox = ReadOutboxCounts(*db);
        }
        // No connection and a failed reading both end here: counted as a database error, while the
        // page still goes out with the figures held in memory.
        if (!now.outbox) {
            metrics.CountDatabaseError();
        }
        // The public front's connections only; those of the redirect, metrics and administration
        // listeners are not in this figure.
        now.openConnections = front.OpenConnections();
        now.committer = &committer;
        return metrics.Page(now);
    }

    // The two POST paths are tested first and the table serves GET alone, so a POST to /status,
    // say, ends as a 404.
    void Dispatch(const HttpRequest& req, HttpReply reply) {
        if (req.method == "POST" && req.path == VotePath) {
            HandleVote(req, std::move(reply));
            return;
        }
        if (req.method == "POST" && req.path == ConfirmPath) {
            HandleConfirm(req, std::move(reply));
            return;
        }
        HttpResponse res;
        res.status = 404;
        if (req.method == "GET") {
            for (const Route& route : GetRoutes) {
                // The handler takes over the reply, so this returns at once: going on would send a
                // second answer at the end.
                if (req.path == route.path && route.later) {
                    (this->*route.later)(req, std::move(reply));
                    return;
                }
                if (req.path == route.path) {
                    // Set before the call so that a handler can still change it, as HandleUpdate
                    // does when there is no release.
                    res.status = 200;
                    (this->*route.handler)(req, res);
                    break;
                }
            }
        }
        // Only an empty 404 gets the general text; the one from HandleUpdate has its own body and
        // keeps it.
        if (res.status == 404 && res.Size() == 0) {
            res.Set("404\r\n", TextType);
        }
        reply.Send(std::move(res));
    }

    // What both front ends share: the address, the bounds, the request log.
    HttpFrontOptions FrontOptions() {
        HttpFrontOptions front;
        front.host = options.host;
        front.port = options.port;
        front.threads = options.threads;
        front.requestDeadline = options.requestDeadline;
        front.connectionsPerAddress = options.connectionsPerAddress;
        front.trustedProxy = options.trustedProxy;
        front.bodyMax = VoteBodyMax;
        front.answered = [this](const HttpRequest& req, const HttpResponse& res) {
            // The path only: queries and bodies carry contact details.
            char line[384];
            int length = std::snprintf(line, sizeof line, "%.46s %.16s %.*s %d %zu",
                                       req.client.c_str(), req.method.c_str(),
                                       static_cast<int>(std::min<size_t>(req.path.size(), 200)),
                                       req.path.data(), res.status, res.Size());
            // Cut by the same widths as the administration's line, without its "admin" word: at
            // most 297 characters.
            log->Line(std::string_view(line, length > 0 ? static_cast<size_t>(length) : 0));
            // Counted when the answer is done, so for a held reply the time includes the wait for
            // the mark reader or the writer.
            metrics.CountRequest(RouteOf(req.path), res.status,
                                 std::chrono::steady_clock::now() - req.arrived);
        };
        front.problem = [this](const std::string& text) { Log("http: " + text); };
        return front;
    }

    // The plain-HTTP port of an HTTPS server: redirects only, on one event loop.
    bool StartRedirect(std::string& error) {
        if (!options.httpRedirectPort) {
            return true;
        }
        // The shared options carry no certificate, as Start adds that to its own copy, so this
        // listener stays plain HTTP.
        HttpFrontOptions redirect = FrontOptions();
        redirect.port = *options.httpRedirectPort;
        redirect.threads = 1;
        redirect.bodyMax = 0; // no body is read: a vote sent here is not kept
        // Asked of the running front, which is why Start opens that one first; the number is fixed
        // for the redirects from then on.
        int httpsPort = front.Port();
        redirect.handler = [this, httpsPort](const HttpRequest& req, HttpReply reply) {
            reply.Send(HttpsRedirect(req, options.host, httpsPort));
        };
        return redirectFront.Start(std::move(redirect), error);
    }

    // The writer's confirmations and bounds: links to this server unless told otherwise, and
    // what its jobs cannot do in the log.
    VotePolicy WriterPolicy() {
        VotePolicy policy = options.votePolicy;
        // An address given in the options is kept. With port 0 none can be made up here: the
        // writer gets its policy before the front is started, when the port in use is not yet
        // known.
        if (policy.confirmation.publicUrl.empty() && options.port != 0) {
            bool v6 = options.host.find(':') != std::string::npos;
            policy.confirmation.publicUrl =
                std::string(options.tlsCertificateFile.empty() ? "http://" : "https://") +
                (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(options.port);
        }
        if (!policy.problem) {
            policy.problem = [this](const std::string& problem) { Log(problem); };
        }
        return policy;
    }

    // One round of the outbox and the bounces, on a connection of its own so that mail goes out
    // without holding up the votes.
    void DeliveryRound(std::unique_ptr<Database>& deliveryDb, DeliveryState& delivery) {
        // The connection and the delivery state belong to Housekeep and last from round to round.
        // A connection that could not be opened is tried again in the next round. Call it only
        // with a relay set, as it is used unchecked.
        std::string error;
        if (!deliveryDb) {
            deliveryDb = Database::Open(options.dbPath, error);
        }
        if (!deliveryDb) {
            Log("outbox delivery: " + error);
            return;
        }
        DeliveryReport report = DeliverOutbox(*deliveryDb, *options.relay, 200, delivery);
        if (report.sent || report.failed) {
            Log("outbox: " + DescribeDelivery(report));
        }
        // Bounces are read after the sending on the same connection, and so only in a server that
        // has a relay.
        if (!options.bounceMaildir.empty()) {
            BounceRound bounces = ReadBounces(*deliveryDb, options.bounceMaildir);
            if (bounces.read || !bounces.problem.empty()) {
                Log("bounces: " + DescribeBounces(bounces));
            }
        }
    }

    // The housekeeper's thread: sleeps until the nearest due time, then starts what is due. Flush,
    // retention and folding are only queued for the writer; mail is sent from this thread, and a
    // slow relay holds up just the other chores here.
    void Housekeep() {
        auto nextFlush = std::chrono::steady_clock::now() + options.installationFlush;
        auto nextDelivery = std::chrono::steady_clock::now() + options.deliveryInterval;
        auto nextRetention = std::chrono::steady_clock::now(); // a first round at start
        auto nextFold = std::chrono::steady_clock::now() + options.tallyFold;
        auto nextCampaignCheck = std::chrono::steady_clock::now() + options.campaignCheck;
        std::unique_ptr<Database> deliveryDb;
        DeliveryState delivery;
        std::unique_lock<std::mutex> lock(stopMutex);
        while (!stopping) {
            // Without a relay the delivery time is never moved on, so counting it in would leave a
            // wake time in the past and the loop would spin. The campaign check is left out at
            // interval 0 for the same reason. Retention has no wake time of its own and is looked
            // at whenever another chore wakes the thread.
            auto wake =
                std::min(options.relay ? std::min(nextFlush, nextDelivery) : nextFlush, nextFold);
            if (options.campaignCheck.count() > 0) {
                wake = std::min(wake, nextCampaignCheck);
            }
            // Waking early does no harm, since each chore below compares its own time with the
            // clock.
            stopSignal.wait_until(lock, wake);
            if (stopping) {
                break;
            }
            // Released for the work, so that Stop can set its flag during a long round; it is
            // taken again before the flag is tested.
            lock.unlock();
            auto now = std::chrono::steady_clock::now();
            if (now >= nextFlush) {
                QueueInstallationFlush();
                log->Flush();
                nextFlush = now + options.installationFlush;
            }
            if (now >= nextRetention) {
                QueueRetention();
                nextRetention = now + options.retentionCheck;
            }
            if (now >= nextFold) {
                QueueTallyFold();
                nextFold = now + options.tallyFold;
            }
            if (options.campaignCheck.count() > 0 && now >= nextCampaignCheck) {
                CheckCampaignUnasked();
                nextCampaignCheck = now + options.campaignCheck;
            }
            if (options.relay && now >= nextDelivery) {
                DeliveryRound(deliveryDb, delivery);
                // Counted from the end of the round, unlike the others, so that a round longer
                // than the interval is not followed by the next at once.
                nextDelivery = std::chrono::steady_clock::now() + options.deliveryInterval;
            }
            lock.lock();
        }
    }
};

VoxServer::VoxServer() : impl_(std::make_unique<Impl>()) {}

// Stop does nothing when the server never started or was stopped before, so destroying it is fine
// in either state.
VoxServer::~VoxServer() {
    Stop();
}

// Brings the parts up in the order they depend on each other. Each failure stops what already runs
// before returning, because Stop acts only once started is set, at the very end.
bool VoxServer::Start(const ServerOptions& options, std::string& error) {
    Impl& s = *impl_;
    // Copied first: the methods called below read the options from here, not from the argument.
    s.options = options;
    s.log = std::make_unique<RequestLog>(options.log);
    s.statusPage = std::make_unique<RenderedPage>(options.statusMaxAge);
    s.deliverySection = std::make_unique<RenderedPage>(options.deliverySectionMaxAge);
    s.statusChart = std::make_unique<RenderedPage>(options.statusMaxAge);
    s.tallySnapshot = std::make_unique<TallySnapshot>(options.tallyInterval);
    // The writer opens first: it brings the schema up to date for the readers.
    if (!s.committer.Start(
            options.dbPath, error, [&s](const std::string& why) { s.Log("votes refused: " + why); },
            s.WriterPolicy())) {
        return false;
    }
    if (!s.PrepareFeeds(error)) {
        // The writer is the only part with something running at this point; the listeners are not
        // open yet.
        s.committer.Stop();
        return false;
    }
    HttpFrontOptions front = s.FrontOptions();
    front.handler = [&s](const HttpRequest& req, HttpReply reply) {
        s.Dispatch(req, std::move(reply));
    };
    if (!options.tlsCertificateFile.empty()) {
        front.tls.emplace();
        // Read before a listener opens, so a bad path or an empty file fails the start and not the
        // first connection.
        if (!ReadTlsFiles(options.tlsCertificateFile, options.tlsKeyFile, *front.tls, error)) {
            s.committer.Stop();
            return false;
        }
    }
    // Copied before the front's options are moved away with the original; it stays empty without
    // HTTPS, and the administration is then plain as well.
    std::optional<TlsIdentity> adminTls = front.tls;
    // The front comes first because the redirect needs its port. The chain ends at the first
    // failure, with error set by the one that failed.
    if (!s.front.Start(std::move(front), error) || !s.StartRedirect(error) ||
        !s.StartMetrics(error) || !s.StartAdmin(adminTls, error)) {
        // The front may be answering already, so the waiting feeds are released first and the
        // writer stopped last. The listeners are all stopped, whichever of them had started.
        s.markReads->Stop();
        s.front.Stop();
        s.redirectFront.Stop();
        s.metricsFront.Stop();
        s.admin.Stop();
        s.committer.Stop();
        return false;
    }
    s.started = true;
    s.stopping = false;
    // Last, since its chores use the writer, the installations and the mark reader.
    s.housekeeper = std::thread([&s] { s.Housekeep(); });
    return true;
}

int VoxServer::Port() const {
    return impl_->front.Port();
}

int VoxServer::MetricsPort() const {
    // 0 when there is no such listener, as for the two ports below.
    return impl_->options.metricsPort ? impl_->metricsFront.Port() : 0;
}

int VoxServer::AdminPort() const {
    return impl_->options.adminPort ? impl_->admin.Port() : 0;
}

int VoxServer::RedirectPort() const {
    return impl_->options.httpRedirectPort ? impl_->redirectFront.Port() : 0;
}

bool VoxServer::RenewCertificate(std::string& error) {
    Impl& s = *impl_;
    // One renewal at a time, so that two of them cannot leave the listeners with different
    // certificates.
    std::lock_guard<std::mutex> lock(s.renewMutex);
    // Read into a local first: files that cannot be read end the renewal before any listener is
    // touched. The administration then gets a copy, because the front takes the identity itself.
    TlsIdentity identity;
    if (s.options.tlsCertificateFile.empty()) {
        error = "the server does not serve HTTPS";
    } else if (ReadTlsFiles(s.options.tlsCertificateFile, s.options.tlsKeyFile, identity, error) &&
               (!s.options.adminPort || s.admin.Renew(identity, error)) &&
               s.front.Renew(std::move(identity), error)) {
        s.Log("tls: serving the certificate of " + s.options.tlsCertificateFile);
        return true;
    }
    s.Log("tls: the certificate was not renewed, the old one is still served: " + error);
    return false;
}

FILE* VoxServer::ReplaceLog(FILE* out) {
    // Needs a server that was started, since the log is made there.
    return impl_->log->Replace(out);
}

uint64_t VoxServer::StatusRenders() const {
    const Impl& s = *impl_;
    // Both pages are missing until Start makes them, and count as 0 until then.
    return (s.statusPage ? s.statusPage->Renders() : 0) +
           (s.statusChart ? s.statusChart->Renders() : 0);
}

// Stops taking new connections and waits for the requests under way; true when all of them
// finished in time. The writer and the housekeeper go on, which those requests need, so Stop must
// still follow. The metrics listener is left open meanwhile.
bool VoxServer::Drain() {
    Impl& s = *impl_;
    if (!s.started) {
        return true;
    }
    s.front.StopAccepting();
    s.redirectFront.StopAccepting();
    s.admin.StopAccepting();
    // One deadline for all three listeners, long enough for a request to arrive and its vote to
    // wait for the database: with 10 s and 5 s configured it is 16 s from now.
    auto deadline = std::chrono::steady_clock::now() + s.options.requestDeadline +
                    s.options.voteLockWait + std::chrono::seconds(1);
    // Stored before the results are combined: inside the last expression a false from the front
    // would keep the others from being drained at all.
    bool redirectsDone = s.redirectFront.Drain(deadline);
    bool adminDone = s.admin.Drain(deadline);
    return s.front.Drain(deadline) && redirectsDone && adminDone;
}

// Ends the server in the reverse order of need: first what brings new work, then the readers and
// the writer that answer it, then the listeners that carry the answers.
void VoxServer::Stop() {
    Impl& s = *impl_;
    if (!s.started) {
        return;
    }
    // Cleared first, so a second call, such as the destructor's after an explicit Stop, returns at
    // once.
    s.started = false;
    s.front.StopAccepting();
    s.redirectFront.StopAccepting();
    if (s.housekeeper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s.stopMutex);
            // Set under the mutex: otherwise the signal could fall between the housekeeper's test
            // of the flag and its wait, and the join below would last until its next wake time.
            s.stopping = true;
        }
        s.stopSignal.notify_all();
        // Waits for a round in progress. It comes before the mark reader and the writer are
        // stopped because that round may still use both.
        s.housekeeper.join();
    }
    // Feeds waiting for a read are answered from memory, and any later one at once.
    s.markReads->Stop();
    // Votes queued are committed and answered; any later one is answered at once.
    s.committer.Stop();
    // Only now, so that the answers given by the two stops above still have open connections to go
    // out on.
    s.front.Stop();
    s.redirectFront.Stop();
    s.metricsFront.Stop();
    s.admin.Stop();
    // The last marks are written straight through the writer's connection. No listener can add to
    // them any more, and the writer itself has stopped using it.
    s.installations->Flush(s.committer.Writer());
    s.log->Flush();
}

} // namespace voxserver
