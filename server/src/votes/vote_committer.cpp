#include "votes/vote_committer.h"

#include <algorithm>

#include "storage/database.h"

namespace voxserver {

VoteCommitter::~VoteCommitter() {
    Stop();
}

bool VoteCommitter::Start(const std::string& dbPath, std::string& error,
                          std::function<void(const std::string&)> lost, VotePolicy policy) {
    onLost_ = std::move(lost);
    db_ = Database::Open(dbPath, error);
    if (!db_) {
        // A connection string may carry a password: only a file path is repeated.
        error = (IsPostgresLocation(dbPath) ? std::string("PostgreSQL") : dbPath) + ": " + error;
        return false;
    }
    // The writer's pages stay in memory: installations and votes land all over their trees.
    // So do each vote's savepoint records: on disk they would be a temporary file created,
    // written and unlinked under /var/tmp for most batches.
    if (db_->Kind() == Engine::Sqlite) {
        db_->Exec("PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY");
    }
    writer_ = std::make_unique<VoteWriter>(*db_, std::move(policy));
    if (!writer_->Ok()) {
        error = "cannot prepare the vote's statements: " + db_->LastError();
        return false;
    }
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void VoteCommitter::Submit(VoteJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ && !stopping_) {
            votes_.push_back(std::move(job));
            waiting_ = votes_.size();
            wake_.notify_one();
            return;
        }
    }
    job.done(StoreOutcome::Failed, "the server is stopping");
}

void VoteCommitter::Post(WriterChore chore) {
    std::lock_guard<std::mutex> lock(mutex_);
    chores_.push_back(std::move(chore));
    wake_.notify_one();
}

void VoteCommitter::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    running_ = false;
}

void VoteCommitter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        auto ready = [this] { return stopping_ || !votes_.empty() || !chores_.empty(); };
        if (linksDue_) {
            wake_.wait_until(lock, linksAt_, ready);
        } else {
            wake_.wait(lock, ready);
        }
        auto now = std::chrono::steady_clock::now();
        bool linksReady = linksDue_ && now >= linksAt_;
        if (!votes_.empty() && !(linksReady && now - linksDueSince_ >= LinkWaitMax)) {
            std::deque<VoteJob> batch;
            while (!votes_.empty() && batch.size() < BatchMax) {
                batch.push_back(std::move(votes_.front()));
                votes_.pop_front();
            }
            waiting_ = votes_.size();
            lock.unlock();
            CommitBatch(batch);
            lock.lock();
            continue;
        }
        if (linksReady) {
            bool stopping = stopping_;
            lock.unlock();
            LinkStep(stopping);
            lock.lock();
            continue;
        }
        if (!chores_.empty()) {
            WriterChore chore = std::move(chores_.front());
            chores_.pop_front();
            lock.unlock();
            db_->SetBusyWait(ChoreBusyWait);
            bool more = chore(*db_);
            lock.lock();
            if (more) {
                chores_.push_front(std::move(chore));
            }
            continue;
        }
        if (stopping_) {
            return;
        }
    }
}

void VoteCommitter::MarkLinksDue() {
    if (!linksDue_) {
        linksDue_ = true;
        linksDueSince_ = linksAt_ = std::chrono::steady_clock::now();
    }
}

void VoteCommitter::LinkStep(bool stopping) {
    if (lost_) {
        linksDue_ = false;
        return;
    }
    db_->SetBusyWait(ChoreBusyWait);
    // With votes waiting, their commit makes the links durable moments later: this one need not
    // wait for the disk. (A link lost with the machine is made again, from the vote, at the next
    // start.)
    bool relaxed = db_->Kind() == Engine::Sqlite && VotesWaiting();
    if (relaxed) {
        db_->Exec("PRAGMA synchronous=NORMAL");
    }
    std::string error;
    LinkRound round = writer_->LinkWaitingVotes(BatchMax, error);
    if (relaxed) {
        db_->Exec("PRAGMA synchronous=FULL");
    }
    if (round == LinkRound::More) {
        return;
    }
    if (round == LinkRound::Failed) {
        writer_->ReportProblem("votes waiting for confirmation not linked: " + error);
    }
    // Busy or failed: again in a while, unless stopping (another server, or the next start,
    // links them).
    linksDue_ = round != LinkRound::Done && !stopping;
    linksAt_ = std::chrono::steady_clock::now() + LinkRetry;
}

namespace {

// Answers the votes whose time is up.
void AnswerLateVotes(std::deque<VoteJob>& batch, std::chrono::steady_clock::time_point now,
                     const std::string& dbName) {
    std::erase_if(batch, [&](VoteJob& job) {
        if (job.deadline > now) {
            return false;
        }
        job.done(StoreOutcome::Failed,
                 dbName + ": the database stayed busy with the votes before this one");
        return true;
    });
}

void FailAll(std::deque<VoteJob>& batch, const std::string& error) {
    for (VoteJob& job : batch) {
        job.done(StoreOutcome::Failed, error);
    }
}

} // namespace

bool VoteCommitter::RunSavepoint(const char* sql, std::string& error) {
    // SQLite parses a statement at every Exec: each of these is prepared once. PostgreSQL
    // prepares no savepoint, and takes one string in one exchange.
    if (db_->Kind() != Engine::Sqlite) {
        return db_->Exec(sql, &error);
    }
    Statement& statement = db_->Cached(sql);
    bool ran = statement.Run();
    statement.Reset();
    if (!ran) {
        error = db_->LastError();
    }
    return ran;
}

bool VoteCommitter::NextSavepoint(bool releaseOpen, std::string& error) {
    if (db_->Kind() != Engine::Sqlite) {
        return RunSavepoint(releaseOpen ? "RELEASE vote; SAVEPOINT vote" : "SAVEPOINT vote", error);
    }
    return (!releaseOpen || RunSavepoint("RELEASE vote", error)) &&
           RunSavepoint("SAVEPOINT vote", error);
}

void VoteCommitter::StoreEach(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                              std::vector<std::string>& errors) {
    // One that fails leaves the others in the commit. A vote's savepoint is released as the
    // next one is made, and the commit releases the last.
    bool savepointOpen = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        VoteJob& job = batch[i];
        if (!NextSavepoint(savepointOpen, errors[i])) {
            continue;
        }
        savepointOpen = true;
        outcomes[i] = writer_->Store(*job.campaign, *job.action, job.vote, errors[i], job.client);
        if (outcomes[i] == StoreOutcome::Failed) {
            std::string ignored;
            RunSavepoint("ROLLBACK TO vote", ignored);
        }
    }
}

bool VoteCommitter::SendEach(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                             std::vector<std::string>& errors) {
    // In the batch's order, so that of two votes of one voter the first is the one kept: a
    // vote that needs more than one statement waits for the answers of those sent before it.
    std::vector<size_t> sent;
    for (size_t i = 0; i < batch.size(); ++i) {
        VoteJob& job = batch[i];
        if (writer_->Send(*job.campaign, *job.action, job.vote)) {
            sent.push_back(i);
            continue;
        }
        if (!CollectSent(sent, outcomes, errors)) {
            return false;
        }
        outcomes[i] = writer_->Store(*job.campaign, *job.action, job.vote, errors[i], job.client);
        if (outcomes[i] == StoreOutcome::Failed) {
            return false;
        }
    }
    return CollectSent(sent, outcomes, errors);
}

bool VoteCommitter::CollectSent(std::vector<size_t>& sent, std::vector<StoreOutcome>& outcomes,
                                std::vector<std::string>& errors) {
    // Asked even when none was sent: a send that failed on the first statement may have left
    // the session in its pipeline, and collecting is what ends it.
    std::vector<SentAnswer> answers;
    db_->CollectSent(answers);
    bool allStored = answers.size() == sent.size();
    for (size_t k = 0; k < sent.size(); ++k) {
        SentAnswer answer = k < answers.size() ? answers[k] : SentAnswer{};
        outcomes[sent[k]] = VoteWriter::SentOutcome(answer, errors[sent[k]]);
        allStored = allStored && outcomes[sent[k]] != StoreOutcome::Failed;
    }
    sent.clear();
    return allStored;
}

LinkRound VoteCommitter::LinkInBatch(const std::vector<StoreOutcome>& outcomes) {
    if (db_->Kind() != Engine::Sqlite ||
        std::find(outcomes.begin(), outcomes.end(), StoreOutcome::AwaitingConfirmation) ==
            outcomes.end()) {
        return LinkRound::Failed;
    }
    std::string error;
    if (!RunSavepoint("SAVEPOINT links", error)) {
        return LinkRound::Failed;
    }
    LinkRound round = writer_->LinkWaitingVotesHere(BatchMax, error);
    if (round == LinkRound::Failed) {
        // The votes stand; the link step tries again, and tells what fails.
        std::string ignored;
        RunSavepoint("ROLLBACK TO links", ignored);
    }
    return round;
}

bool VoteCommitter::TryBatch(std::deque<VoteJob>& batch, std::vector<StoreOutcome>& outcomes,
                             std::vector<std::string>& errors, bool savepoints) {
    auto now = std::chrono::steady_clock::now();
    auto soonest = std::chrono::steady_clock::time_point::max();
    for (const VoteJob& job : batch) {
        soonest = std::min(soonest, job.deadline);
    }
    db_->SetBusyWait(
        soonest == std::chrono::steady_clock::time_point::max()
            ? std::chrono::milliseconds(std::chrono::seconds(10))
            : std::max(std::chrono::milliseconds(1),
                       std::chrono::duration_cast<std::chrono::milliseconds>(soonest - now)));
    outcomes.assign(batch.size(), StoreOutcome::Failed);
    errors.assign(batch.size(), std::string());
    Transaction transaction(*db_);
    if (!transaction.Began()) {
        std::string error = db_->Name() + ": cannot lock the database: " + db_->LastError();
        errors.assign(batch.size(), error);
        return true;
    }
    if (savepoints) {
        StoreEach(batch, outcomes, errors);
    } else if (!SendEach(batch, outcomes, errors)) {
        return false;
    }
    LinkRound links = LinkInBatch(outcomes);
    auto committing = std::chrono::steady_clock::now();
    if (transaction.Commit()) {
        ++commits_;
        batchLinkedAll_ = links == LinkRound::Done;
        batchSizes_.Observe(static_cast<double>(batch.size()));
        commitSeconds_.Observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - committing).count());
        StillStored(outcomes, errors);
        return true;
    }
    std::string error = db_->Name() + ": cannot commit the votes: " + db_->LastError();
    for (size_t i = 0; i < batch.size(); ++i) {
        if (outcomes[i] != StoreOutcome::Failed) {
            outcomes[i] = StoreOutcome::Failed;
            errors[i] = error;
        }
    }
    return true;
}

void VoteCommitter::CommitBatch(std::deque<VoteJob>& batch) {
    // A vote whose time is up is answered now; the others wait for the lock as long as the
    // first of them may.
    AnswerLateVotes(batch, std::chrono::steady_clock::now(), db_->Name());
    if (batch.empty()) {
        return;
    }
    if (lost_) {
        FailAll(batch, lostWhy_);
        return;
    }
    // On PostgreSQL a savepoint costs an exchange with the server, and a failing statement
    // spoils the whole transaction: the batch goes without savepoints, and only when a vote
    // fails again with one per vote, so that the one alone is refused.
    std::vector<StoreOutcome> outcomes;
    std::vector<std::string> errors;
    bool savepoints = db_->Kind() == Engine::Sqlite;
    batchLinkedAll_ = false;
    if (!TryBatch(batch, outcomes, errors, savepoints)) {
        AnswerLateVotes(batch, std::chrono::steady_clock::now(), db_->Name());
        if (batch.empty()) {
            return;
        }
        TryBatch(batch, outcomes, errors, true);
    }
    if (batchLinkedAll_) {
        linksDue_ = false;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (outcomes[i] == StoreOutcome::AwaitingConfirmation && !batchLinkedAll_) {
            MarkLinksDue();
            outcomes[i] = StoreOutcome::AwaitingLink;
        }
        batch[i].done(outcomes[i], errors[i]);
    }
}

bool VoteCommitter::StillStored(std::vector<StoreOutcome>& outcomes,
                                std::vector<std::string>& errors) {
    std::string why;
    if (db_->StillAtItsPath(why)) {
        return true;
    }
    lostWhy_ = why + "; votes are refused until voxserver is restarted";
    lost_ = true;
    if (onLost_) {
        onLost_(lostWhy_);
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        outcomes[i] = StoreOutcome::Failed;
        errors[i] = lostWhy_;
    }
    return false;
}

} // namespace voxserver
