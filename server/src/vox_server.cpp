/*
 * Answers the program's and the browsers' HTTP requests from an in-memory copy of the campaign and
 * stores the votes that come in. Request threads take a shared, read-only snapshot through
 * Current(), which now and then compares the campaign's revision with the database and swaps in a
 * rebuilt snapshot. One database connection, guarded by dbMutex, serves votes, tallies and
 * reloads; a housekeeping thread flushes the installation records and sends mail over a connection
 * of its own. Start() loads the campaign and binds the port before either thread runs, and Stop()
 * joins both before the last flush.
 */
#include "vox_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "campaign_store.h"
#include "exports.h"
#include "feed_builder.h"
#include "installations.h"
#include "sqlite_db.h"
#include "text/text_routines.h"
#include "vote_intake.h"
#include "vote_store.h"
#include "status_page.h"
#include "web_pages.h"

namespace voxserver {
namespace {

constexpr char FeedPath[] = "/cgi-bin/voxmain.cgi";
constexpr char UpdatePath[] = "/cgi-bin/voxnew.cgi";
constexpr char VotePath[] = "/cgi-bin/action3.cgi";
constexpr char ForwardPath[] = "/cgi-bin/forward.cgi";
constexpr char TextType[] = "text/plain; charset=windows-1252";
// Given to a second listen() call on the socket the library already listens on, which lengthens
// its queue. Linux caps the value at its own system limit.
constexpr int ListenBacklog = 1024;

// What the server answers from, rebuilt whenever the campaign's revision changes.
struct ServedCampaign {
    Campaign campaign;
    BuiltFeed feeds[2][2]; // [upgrade offered][alert flag]
    // Stays empty without a release; HandleUpdate answers 404 in that case before it would look
    // here.
    std::string updateBody;
};

// All four feeds are built ahead, so a feed request only picks one and copies its bytes. The
// result becomes const on return, which lets many threads read it without a lock.
std::shared_ptr<const ServedCampaign> Serve(Campaign campaign) {
    auto served = std::make_shared<ServedCampaign>();
    served->campaign = std::move(campaign);
    for (int upgrade = 0; upgrade < 2; ++upgrade) {
        for (uint32_t alert = 0; alert < 2; ++alert) {
            served->feeds[upgrade][alert] = BuildFeed(served->campaign, upgrade == 1, alert);
        }
    }
    if (served->campaign.release) {
        served->updateBody = EncodeUpdateBody(served->campaign.release->program);
    }
    return served;
}

// Cuts an overlong value to its first maxLength bytes instead of refusing the request; a missing
// parameter gives an empty text. With a limit of 15, a version of 20 characters keeps the first
// 15.
std::string Param(const httplib::Request& req, const char* name, size_t maxLength) {
    std::string value = req.get_param_value(name);
    return value.size() > maxLength ? value.substr(0, maxLength) : value;
}

// Unlike Param, this leaves out a parameter that is too long altogether, so the page never shows
// half a value. The limits count bytes after URL decoding.
Query QueryOf(const httplib::Request& req) {
    Query query;
    for (const auto& [name, value] : req.params) {
        if (name.size() <= 64 && value.size() <= 8192) {
            query.emplace(name, value);
        }
    }
    return query;
}

} // namespace

// Where locks nest, they are taken in the order refreshMutex, dbMutex, campaignMutex, with
// logMutex innermost. Taking dbMutex while holding campaignMutex could deadlock against Reload.
struct VoxServer::Impl {
    ServerOptions options;
    std::unique_ptr<Database> db;
    BoundedLock dbMutex; // the one connection's; a vote waits for it only so long
    // Built on db and dbMutex, so it is declared after them: members are destroyed in reverse
    // order, and the tracker goes first.
    std::unique_ptr<InstallationTracker> installations;
    httplib::Server http;
    std::thread listener;
    // Set once the accept loop has returned, so Stop() does not wait for ever for a loop that
    // ended before it was seen running.
    std::atomic<bool> listenerDone{false};
    std::thread housekeeper;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    // Read and written under stopMutex, together with stopSignal.
    bool stopping = false;
    int port = 0;
    std::mutex logMutex;

    std::mutex campaignMutex;
    // Replaced as a whole under campaignMutex, never changed in place. A request that copied the
    // pointer keeps its old snapshot alive until it is done.
    std::shared_ptr<const ServedCampaign> served;
    std::chrono::steady_clock::time_point lastCheck;
    std::mutex refreshMutex;

    // Returns the snapshot to answer from, first checking for a new revision if campaignCheck has
    // passed since the last check. After a failed reload the old snapshot is still served and the
    // next try waits a full interval; only Busy leaves lastCheck alone, so the very next request
    // tries again.
    std::shared_ptr<const ServedCampaign> Current() {
        auto now = std::chrono::steady_clock::now();
        bool due;
        {
            std::lock_guard<std::mutex> lock(campaignMutex);
            due = now - lastCheck >= options.campaignCheck;
        }
        // One request reloads while the others go on with what they have.
        if (due && refreshMutex.try_lock()) {
            // try_lock already holds the mutex; adopt_lock only hands over its release, also when
            // Reload throws.
            std::lock_guard<std::mutex> refreshLock(refreshMutex, std::adopt_lock);
            if (Reload(false) != ReloadResult::Busy) {
                std::lock_guard<std::mutex> lock(campaignMutex);
                lastCheck = now;
            }
        }
        std::lock_guard<std::mutex> lock(campaignMutex);
        return served;
    }

    enum class ReloadResult { Current, Reloaded, Failed, Busy };

    // A check while a vote holds the database is put off to the next request: nobody waits for
    // the campaign behind a vote.
    ReloadResult Reload(bool force) {
        Campaign campaign;
        {
            // Only Start() forces a reload, and it may wait since no votes are being served yet.
            std::unique_lock<BoundedLock> lock(dbMutex, std::defer_lock);
            if (force) {
                lock.lock();
            } else if (!lock.try_lock()) {
                return ReloadResult::Busy;
            }
            int64_t revision = CampaignRevision(*db);
            {
                std::lock_guard<std::mutex> campaignLock(campaignMutex);
                // A matching revision ends the check after one small query, without loading the
                // campaign or building feeds.
                if (!force && served && served->campaign.revision == revision) {
                    return ReloadResult::Current;
                }
            }
            std::string error;
            // The campaign is loaded under the same hold of dbMutex as the revision check, so no
            // vote on this connection comes between them.
            if (!LoadCampaign(*db, campaign, error)) {
                Log("campaign reload failed: " + error);
                return ReloadResult::Failed;
            }
        }
        // The feeds are built with neither lock held, so votes and other requests go on meanwhile;
        // campaignMutex is taken just for the swap. Reloads never overlap, since Current() runs
        // them under refreshMutex, so an older campaign cannot replace a newer one.
        auto fresh = Serve(std::move(campaign));
        std::lock_guard<std::mutex> lock(campaignMutex);
        served = std::move(fresh);
        return ReloadResult::Reloaded;
    }

    // The mutex keeps lines from different threads whole and their times in order. Each line is
    // flushed at once, so it is not lost in a buffer if the process ends abruptly.
    void Log(const std::string& line) {
        if (!options.log) {
            return;
        }
        std::lock_guard<std::mutex> lock(logMutex);
        std::fprintf(options.log, "%s %s\n", UtcNow().c_str(), line.c_str());
        std::fflush(options.log);
    }

    // Picks one of the four prepared feeds by two questions: is the program older than the
    // release, and has this installation yet to be sent the newest action. Requests without a
    // valid serial get a feed too, but without alert and without being recorded.
    void HandleFeed(const httplib::Request& req, httplib::Response& res) {
        auto current = Current();
        FeedRequestReport report;
        report.serial = Param(req, "ser", 32);
        report.clientTime = Param(req, "time", 16);
        report.version = Param(req, "ver", 15);
        report.state = Param(req, "state", 2);
        report.zip5 = Param(req, "zip5", 10);
        report.automatic = req.get_param_value("auto") == "1" ? 1 : 0;
        // The release is tested before its version is read, as there may be none. The comparison
        // asks for exactly -1, so CompareText has to keep returning that value for "sorts before".
        const Campaign& campaign = current->campaign;
        // An older program (its version sorts before the release's) is offered the release.
        bool offerUpgrade = campaign.release && CompareText(campaign.release->version.c_str(),
                                                            report.version.c_str()) == -1;
        bool tracked = IsSerialText(report.serial);
        const BuiltFeed& plain = current->feeds[offerUpgrade][0];
        uint32_t alert = 0;
        // The lookup must come before Record below, which is given the newest action of this very
        // feed. If the feed's newest is 12 and the tracker reports 10, alert becomes 1 and 12 is
        // recorded.
        if (tracked && plain.newestAction > installations->NewestSent(report.serial)) {
            alert = 1;
        }
        const BuiltFeed& feed = current->feeds[offerUpgrade][alert];
        if (tracked) {
            installations->Record(report, feed.newestAction);
        }
        res.set_content(feed.bytes, "application/octet-stream");
    }

    void HandleUpdate(const httplib::Request&, httplib::Response& res) {
        auto current = Current();
        if (!current->campaign.release) {
            res.status = 404;
            res.set_content("No program release is published.\r\n", TextType);
            return;
        }
        res.set_content(current->updateBody, "text/plain");
    }

    // The tallies as the public may see them: small states summed.
    std::vector<QuestionTally> PublicTallies() {
        std::vector<QuestionTally> tallies;
        {
            // Waits as long as it takes, unlike a vote. The lock covers only the query; the
            // summing works on the local copy.
            std::lock_guard<BoundedLock> lock(dbMutex);
            tallies = LoadTallies(*db);
        }
        SumSmallStates(tallies, options.tallyThreshold);
        return tallies;
    }

    // Names the database file, so it is meant for the log; RefuseBusy sends the client a fixed
    // text instead.
    std::string BusyCause() const {
        return options.dbPath + ": the votes before this one held the database for " +
               std::to_string(options.voteLockWait.count()) + " ms";
    }

    // A vote that is not stored is never answered as if it were.
    void RefuseBusy(httplib::Response& res, const std::string& cause) {
        Log("vote not stored: " + cause);
        res.status = 503;
        res.set_content("REFUSED\r\n<p>The vote could not be stored; please try again.</p>\n",
                        TextType);
    }

    // Reads the body, checks it against the campaign, stores it and answers in the form the sender
    // expects: a page for the web, plain text for the program. The steps run in that order so that
    // no database lock is held while a slow client is still sending.
    void HandleVote(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
        // The reader is used below in its plain form, which collects one body; multipart data
        // would need its per-part form.
        if (req.is_multipart_form_data()) {
            res.status = 400;
            res.set_content("REFUSED\r\n<p>The vote could not be read.</p>\n", TextType);
            return;
        }
        std::string body;
        bool tooLarge = false;
        bool complete = reader([&](const char* data, size_t length) {
            // Tested before appending, so body never grows past VoteBodyMax, while a body of
            // exactly that size passes. This also bounds chunked requests, which announce no
            // length.
            if (body.size() + length > VoteBodyMax) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        // The library answers 413 itself for a Content-Length beyond the limit.
        if (tooLarge || res.status == 413) {
            res.status = 413;
            res.set_content("REFUSED\r\n<p>The vote is too large.</p>\n", TextType);
            return;
        }
        if (!complete) {
            res.status = 400;
            res.set_content("REFUSED\r\n<p>The vote could not be read.</p>\n", TextType);
            return;
        }
        // The whole wait, for the other votes and for another process's lock, stays within
        // voteLockWait: a busy database answers 503 at once rather than stall the workers.
        auto deadline = std::chrono::steady_clock::now() + options.voteLockWait;
        // One snapshot serves both reading and storing, so a reload by another request cannot
        // change the campaign halfway through a vote.
        auto current = Current();
        VoteIntake intake = ReadVote(body, current->campaign);
        bool web = !intake.vote.FromProgram();
        // Captures by reference, so a problem text set further down still reaches the page. The
        // action is null wherever no vote was accepted.
        auto reply = [&](int status, VoteReply kind, const CampaignItem* action) {
            res.status = status;
            if (web) {
                res.set_content(WebReply(kind, intake.vote, action, intake.problem), HtmlType);
            } else {
                res.set_content(ProgramReply(kind, intake.vote, action), TextType);
            }
        };
        // The question is not in the served campaign, but the database may still know its code. A
        // known code gets the friendlier answer that the action is closed, with status 200; an
        // unknown one falls through to the 400 below.
        if (intake.status == IntakeStatus::UnknownQuestion) {
            int64_t id;
            std::string title;
            bool published = false;
            bool known;
            {
                std::unique_lock<BoundedLock> lock(dbMutex, deadline);
                if (!lock.owns_lock()) {
                    // Without the lookup, closed and unknown cannot be told apart, so the sender
                    // is asked to try again rather than told the vote is malformed.
                    RefuseBusy(res, BusyCause());
                    return;
                }
                known = FindActionByCode(*db, intake.vote.questionCode, id, title, published);
            }
            if (known) {
                reply(200, VoteReply::Closed, nullptr);
                return;
            }
            intake.problem = "qnum names no action";
        }
        if (intake.status != IntakeStatus::Ready) {
            reply(400, VoteReply::Malformed, nullptr);
            return;
        }
        std::string error;
        // Starts as Failed, so that a lock not obtained in time ends in the same 503 as a failed
        // store.
        StoreOutcome outcome = StoreOutcome::Failed;
        {
            std::unique_lock<BoundedLock> lock(dbMutex, deadline);
            if (!lock.owns_lock()) {
                error = BusyCause();
            } else {
                // Hands SQLite what is left of the one deadline. With a voteLockWait of 500 ms and
                // 200 ms already spent getting here, another process's lock is waited for at most
                // 300 ms.
                db->SetBusyWait(std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()));
                outcome = StoreVote(*db, current->campaign, *intake.action, intake.vote, error);
                if (outcome == StoreOutcome::Failed) {
                    error = options.dbPath + ": " + error;
                }
            }
        }
        if (outcome == StoreOutcome::Failed) {
            RefuseBusy(res, error);
            return;
        }
        // A duplicate is answered with 200 as well, since the vote is already held; only the
        // wording differs.
        reply(200, outcome == StoreOutcome::Stored ? VoteReply::Stored : VoteReply::Duplicate,
              &intake.action->item);
    }

    // The handlers run on the library's pool threads and keep a pointer to this Impl, so it must
    // outlive the listener; Stop() sees to that by joining it.
    void Route() {
        http.Get(FeedPath, [this](const httplib::Request& req, httplib::Response& res) {
            HandleFeed(req, res);
        });
        http.Get(UpdatePath, [this](const httplib::Request& req, httplib::Response& res) {
            HandleUpdate(req, res);
        });
        // The form with a content reader leaves reading the body to HandleVote, which can then
        // answer an oversized one in its own words.
        http.Post(VotePath,
                  [this](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) { HandleVote(req, res, reader); });
        http.Get(ForwardPath, [this](const httplib::Request& req, httplib::Response& res) {
            // The temporary pointer from Current() lives to the end of the whole statement, so the
            // campaign stays valid while the page is built. Binding only its campaign to a
            // reference first would lose that.
            res.set_content(ForwardPage(Current()->campaign, QueryOf(req)), HtmlType);
        });
        auto index = [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(IndexPage(Current()->campaign), HtmlType);
        };
        http.Get("/main_index.php", index);
        http.Get("/", index);
        http.Get("/vx_help1.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(ActionHelpPage(), HtmlType);
        });
        http.Get("/vx_help2.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(ContactHelpPage(), HtmlType);
        });
        http.Get("/status", [this](const httplib::Request&, httplib::Response& res) {
            auto current = Current();
            // Both feeds shown are those without alert; the second is the one offering the
            // upgrade.
            res.set_content(StatusPage(current->campaign, current->feeds[0][0],
                                       current->feeds[1][0], PublicTallies(),
                                       options.tallyThreshold),
                            HtmlType);
        });
        http.Get("/status.svg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(TallyChart(PublicTallies()), "image/svg+xml");
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // The library calls this for every error status, so texts already set, such as the
            // REFUSED replies, must be left alone.
            if (res.body.empty()) {
                res.set_content(std::to_string(res.status) + "\r\n", TextType);
            }
        });
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            // The path only: queries and bodies carry contact details.
            Log(req.method + " " + req.path.substr(0, 200) + " " + std::to_string(res.status) +
                " " + std::to_string(res.body.size()));
        });
    }

    // Sleeps until the next task is due or Stop() signals. The wait can also end early for no
    // reason, so each task checks its own time again before it runs.
    void Housekeep() {
        auto nextFlush = std::chrono::steady_clock::now() + options.installationFlush;
        auto nextDelivery = std::chrono::steady_clock::now() + options.deliveryInterval;
        // Opened at the first delivery and then kept; if opening fails, the next interval tries
        // again.
        std::unique_ptr<Database> deliveryDb;
        std::unique_lock<std::mutex> lock(stopMutex);
        while (!stopping) {
            // Without a relay nextDelivery is never moved on. Counting it would make the wait
            // return at once for ever after it had passed, and the loop would spin.
            auto wake = options.relay ? std::min(nextFlush, nextDelivery) : nextFlush;
            stopSignal.wait_until(lock, wake);
            if (stopping) {
                break;
            }
            // Released during the work so that Stop() can set stopping at once; the loop condition
            // sees it after the lock is taken again.
            lock.unlock();
            auto now = std::chrono::steady_clock::now();
            if (now >= nextFlush) {
                installations->Flush();
                nextFlush = now + options.installationFlush;
            }
            if (options.relay && now >= nextDelivery) {
                std::string error;
                // Its own connection: mail goes out without holding up the votes.
                if (!deliveryDb) {
                    deliveryDb = Database::Open(options.dbPath, error);
                }
                if (deliveryDb) {
                    DeliveryReport report = DeliverOutbox(*deliveryDb, *options.relay, 200);
                    if (report.sent || report.failed) {
                        Log("outbox: " + std::to_string(report.sent) + " sent, " +
                            std::to_string(report.failed) + " failed");
                    }
                } else {
                    Log("outbox delivery: " + error);
                }
                // Counted from the end of the delivery, so even one that outlasts the interval is
                // followed by a full pause.
                nextDelivery = std::chrono::steady_clock::now() + options.deliveryInterval;
            }
            lock.lock();
        }
    }
};

VoxServer::VoxServer() : impl_(std::make_unique<Impl>()) {}

VoxServer::~VoxServer() {
    Stop();
}

// On failure returns false with error set, before any thread has been started. The database comes
// first, then the tracker and the campaign built on it, and the port last, so nobody can connect
// to a server that has nothing to serve.
bool VoxServer::Start(const ServerOptions& options, std::string& error) {
    Impl& s = *impl_;
    s.options = options;
    s.db = Database::Open(options.dbPath, error);
    if (!s.db) {
        return false;
    }
    s.db->SetBusyWait(options.voteLockWait);
    s.installations = std::make_unique<InstallationTracker>(*s.db, s.dbMutex);
    // Once this succeeds, served is never null again, which the handlers rely on. The detailed
    // cause of a failure goes to the log, not into error.
    if (s.Reload(true) != Impl::ReloadResult::Reloaded) {
        error = "cannot read the campaign";
        return false;
    }
    s.lastCheck = std::chrono::steady_clock::now();
    // hardware_concurrency() may return 0 when unknown; the floor of 8 covers that. Four cores
    // give 8 threads, sixteen give 32.
    int threads = options.threads > 0
                      ? options.threads
                      : std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()));
    // The library takes over the pool and deletes it itself.
    s.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    s.http.set_payload_max_length(VoteBodyMax);
    s.http.set_read_timeout(options.readTimeoutSeconds, 0);
    s.http.set_write_timeout(options.readTimeoutSeconds, 0);
    // One request per connection: the program ends each exchange when the server closes, and
    // its "Connection: Close" is not recognised by the library, which expects lower case.
    s.http.set_keep_alive_max_count(1);
    // The wait for a connection's first request is the keep-alive wait.
    s.http.set_keep_alive_timeout(options.readTimeoutSeconds);
    s.Route();
    std::atomic<int> listening{-1};
    // SO_REUSEADDR: the port can be listened on again while closed connections of an earlier
    // server linger on it. Not the library's SO_REUSEPORT, which would let a second server share
    // the port unnoticed and take half of its connections.
    s.http.set_socket_options([&listening](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = fd;
    });
    // Port 0 lets the system choose a free port, which Port() then reports. Both ways leave a
    // value of 0 or less in s.port if binding fails.
    if (options.port == 0) {
        s.port = s.http.bind_to_any_port(options.host);
    } else {
        s.port = s.http.bind_to_port(options.host, options.port) ? options.port : -1;
    }
    if (s.port <= 0) {
        error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return false;
    }
    // The library listens with a backlog of 5; the program opens a connection per exchange, so
    // a busy campaign needs a longer queue.
    if (listening >= 0) {
        ::listen(listening, ListenBacklog);
    }
    // The callback above refers to a local variable of Start(), so it is taken out before that
    // variable goes away.
    s.http.set_socket_options(httplib::default_socket_options);
    // The socket is already bound and listening, so connections arriving before this thread runs
    // wait in the queue and are not refused.
    s.listener = std::thread([&s] {
        s.http.listen_after_bind();
        s.listenerDone = true;
    });
    s.housekeeper = std::thread([&s] { s.Housekeep(); });
    return true;
}

int VoxServer::Port() const {
    return impl_->port;
}

// Can be called repeatedly, and on a server that never started: threads that are not joinable are
// skipped. The listener ends first, so no request is still recording installations at the final
// flush. A mail delivery under way is waited for.
void VoxServer::Stop() {
    Impl& s = *impl_;
    if (s.listener.joinable()) {
        // stop() acts only once the accept loop runs.
        while (!s.listenerDone && !s.http.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.http.stop();
        s.listener.join();
    }
    if (s.housekeeper.joinable()) {
        {
            // Set under the mutex so the change cannot slip in between the housekeeper's test and
            // its wait, where the signal would be missed and Stop() would hang until the next
            // task.
            std::lock_guard<std::mutex> lock(s.stopMutex);
            s.stopping = true;
        }
        s.stopSignal.notify_all();
        s.housekeeper.join();
    }
    // Writes what was recorded since the last periodic flush.
    if (s.installations) {
        s.installations->Flush();
    }
}

} // namespace voxserver
