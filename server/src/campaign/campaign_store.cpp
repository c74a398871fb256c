/*
 * Keeps the campaign in the database: the items with their recipients, the directory of addresses,
 * the published order and the program releases. The functions that change it check and write
 * inside one Transaction and end in Finish, which records the audit entry, raises the campaign
 * revision and commits; a return before that leaves without a commit. An item is published when
 * its position is not NULL, so publishing, reordering and withdrawing items all come down to
 * WriteOrder. LoadCampaign reads the published state together with the revision it belongs to.
 */
#include "campaign/campaign_store.h"

#include <set>

#include "campaign/office_import.h"
#include "storage/audit.h"
#include "storage/database.h"
#include "model/release.h"

namespace voxserver {
namespace {

// slot is the entry's place counted from 1, so this order gives the entries back as StoreItem
// wrote them.
constexpr char RecipientsOfItem[] =
    "SELECT caption, code, checked FROM item_recipients WHERE item_id = ? ORDER BY slot";

// The item of a row "id, name, kind, title, body, link, subject, confirm", its recipients read
// with entries (RecipientsOfItem).
CampaignItem ItemOfRow(Statement& row, Statement& entries) {
    CampaignItem item;
    item.name = row.Text(1);
    // The result can be ignored: for a word it does not know, ParseKind leaves kind at the item's
    // default, Action.
    ParseKind(row.Text(2), item.kind);
    item.title = row.Text(3);
    item.text = row.Text(4);
    item.link = row.Text(5);
    item.subject = row.Text(6);
    item.confirm = row.Int(7) != 0;
    // The same prepared statement serves row after row, so it has to be reset before the next
    // item's id is bound.
    entries.Reset();
    entries.Bind(1, row.Int(0));
    while (entries.Step()) {
        item.recipients.push_back({entries.Text(0), entries.Text(1), entries.Int(2) != 0});
    }
    return item;
}

// Adds inside the database instead of writing back a number read earlier. Within the caller's
// transaction, the revision rises only together with the change it announces.
bool BumpRevision(Database& db) {
    return db.Exec("UPDATE meta SET value = value + 1 WHERE key = 'campaign_revision'");
}

// The campaign's own recipients and the imported offices, whose codes never meet.
std::map<std::string, Recipient> LoadDirectory(Database& db) {
    std::map<std::string, Recipient> directory;
    Statement rows(db, "SELECT code, name, address FROM recipients UNION ALL "
                       "SELECT code, name, address FROM offices");
    while (rows.Step()) {
        directory[rows.Text(0)] = {rows.Text(0), rows.Text(1), rows.Text(2)};
    }
    return directory;
}

bool UpsertRecipient(Database& db, const Recipient& recipient, std::string& error) {
    // Keeps the codes of the two tables apart. LoadDirectory merges them into one map by code,
    // where a shared code would let one address replace the other.
    Statement office(db, "SELECT 1 FROM offices WHERE code = ?");
    office.Bind(1, recipient.code);
    if (office.Step()) {
        error = "recipient " + recipient.code + " is an office of the imported directory";
        return false;
    }
    // A known code gets its new name and address in place; the items refer to recipients by code
    // and need no change.
    Statement upsert(db, "INSERT INTO recipients (code, name, address) VALUES (?, ?, ?) "
                         "ON CONFLICT (code) DO UPDATE SET name = excluded.name, "
                         "address = excluded.address");
    if (!upsert.Bind(1, recipient.code).Bind(2, recipient.name).Bind(3, recipient.address).Run()) {
        error = db.LastError();
        return false;
    }
    return true;
}

// The published item names in their order.
std::vector<std::string> PublishedOrder(Database& db) {
    std::vector<std::string> names;
    // id settles equal positions, so the order comes out the same on each read.
    Statement rows(db, "SELECT name FROM items WHERE position IS NOT NULL ORDER BY position, id");
    while (rows.Step()) {
        names.push_back(rows.Text(0));
    }
    return names;
}

// Clears the positions first, so an item missing from names is thereby withdrawn: callers must
// pass the whole published list, not only what changes. Positions count from 1, so three names get
// 1, 2 and 3. Needs the caller's transaction, since between the two steps nothing is published.
bool WriteOrder(Database& db, const std::vector<std::string>& names) {
    if (!db.Exec("UPDATE items SET position = NULL WHERE position IS NOT NULL")) {
        return false;
    }
    Statement place(db, "UPDATE items SET position = ? WHERE name = ?");
    for (size_t i = 0; i < names.size(); ++i) {
        place.Reset();
        if (!place.Bind(1, static_cast<int64_t>(i + 1)).Bind(2, names[i]).Run()) {
            return false;
        }
    }
    return true;
}

// Puts first in front of the published order, dropping repeats.
std::vector<std::string> FrontOrder(const std::vector<std::string>& first,
                                    const std::vector<std::string>& rest) {
    // With first = {c, a} and rest = {a, b, c} the order is c, a, b: the names given lead, and the
    // others keep their order among themselves.
    std::vector<std::string> order = first;
    std::set<std::string> seen(first.begin(), first.end());
    for (const std::string& name : rest) {
        if (seen.insert(name).second) {
            order.push_back(name);
        }
    }
    return order;
}

// Finds the item by name. A known one is updated in place and keeps its id, which its votes refer
// to; its position is not touched, so an edit leaves it published or unpublished as it was. Item
// and recipients are separate writes, so the caller must hold a transaction.
bool StoreItem(Database& db, const CampaignItem& item, std::string& error) {
    Statement existing(db, "SELECT id, kind FROM items WHERE name = ?");
    existing.Bind(1, item.name);
    int64_t id = 0;
    if (existing.Step()) {
        // The update below writes neither kind nor code, so a different kind under a known name
        // has to be refused here; otherwise the new texts would end up in an item of the old kind.
        if (existing.Text(1) != KindName(item.kind)) {
            error = "\"" + item.name + "\" is already a " + existing.Text(1);
            return false;
        }
        id = existing.Int(0);
        Statement update(db, "UPDATE items SET title = ?, body = ?, link = ?, subject = ?, "
                             "confirm = ?, updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') "
                             "WHERE id = ?");
        if (!update.Bind(1, item.title)
                 .Bind(2, item.text)
                 .Bind(3, item.link)
                 .Bind(4, item.subject)
                 .Bind(5, int64_t{item.confirm})
                 .Bind(6, id)
                 .Run()) {
            error = db.LastError();
            return false;
        }
    } else {
        Statement insert(db, "INSERT INTO items (name, kind, code, title, body, link, subject, "
                             "confirm) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        if (!insert.Bind(1, item.name)
                 .Bind(2, KindName(item.kind))
                 .Bind(3, item.Code())
                 .Bind(4, item.title)
                 .Bind(5, item.text)
                 .Bind(6, item.link)
                 .Bind(7, item.subject)
                 .Bind(8, int64_t{item.confirm})
                 .Run()) {
            error = "cannot store " + item.name + ": " + db.LastError();
            return false;
        }
        id = db.LastInsertId();
    }
    // The entries are replaced as a whole: if a list shrank from five to three, slots 4 and 5
    // would otherwise remain.
    Statement clear(db, "DELETE FROM item_recipients WHERE item_id = ?");
    clear.Bind(1, id).Run();
    Statement entry(db, "INSERT INTO item_recipients (item_id, slot, caption, code, checked) "
                        "VALUES (?, ?, ?, ?, ?)");
    for (size_t k = 0; k < item.recipients.size(); ++k) {
        const RecipientEntry& recipient = item.recipients[k];
        entry.Reset();
        if (!entry.Bind(1, id)
                 .Bind(2, static_cast<int64_t>(k + 1))
                 .Bind(3, recipient.caption)
                 .Bind(4, recipient.code)
                 .Bind(5, int64_t{recipient.checked})
                 .Run()) {
            error = db.LastError();
            return false;
        }
    }
    return true;
}

// Withdrawing needs this check, because taking an unknown name out of the order would change
// nothing and still look like success.
bool CheckNamesExist(Database& db, const std::vector<std::string>& names, std::string& error) {
    Statement find(db, "SELECT 1 FROM items WHERE name = ?");
    for (const std::string& name : names) {
        find.Reset();
        find.Bind(1, name);
        if (!find.Step()) {
            error = "no item is named \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// Names listed for the audit trail: "a, b".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// The change is told to every server and, when by is given, written to the audit trail.
bool Finish(Database& db, Transaction& transaction, std::string& error,
            const AuditActor* by = nullptr, const std::string& action = "",
            const std::string& detail = "") {
    // The audit entry is written before the commit and in the same transaction, so a change whose
    // entry cannot be recorded is not committed either.
    if (by && !RecordAudit(db, *by, action, detail, error)) {
        return false;
    }
    if (!BumpRevision(db) || !transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return false;
    }
    return true;
}

// The release offered now: the newest one not withdrawn; empty when there is none.
std::string CurrentReleaseVersion(Database& db) {
    // Newest means stored last, by id. With 1.0, 1.1 and 1.2 stored and 1.2 withdrawn, 1.1 is
    // current again. LoadCampaign picks its release by the same condition, so the two queries must
    // change together.
    Statement current(db, "SELECT version FROM program_versions WHERE withdrawn_at IS NULL "
                          "ORDER BY id DESC LIMIT 1");
    return current.Step() ? current.Text(0) : std::string();
}

} // namespace

bool IsVersionText(std::string_view version) {
    if (version.empty() || version.size() > VersionMax) {
        return false;
    }
    for (char c : version) {
        // IsCodeText is asked about one byte at a time, as it would refuse the dots in the whole
        // text.
        if (c != '.' && !IsCodeText(std::string_view(&c, 1), 1)) {
            return false;
        }
    }
    return true;
}

bool PublishCampaign(Database& db, const CampaignFile& file, std::string& error,
                     const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    for (const Recipient& recipient : file.recipients) {
        if (!ValidateRecipient(recipient, error)) {
            return false;
        }
        if (!UpsertRecipient(db, recipient, error)) {
            return false;
        }
    }
    // Loaded after the file's recipients are stored, so that an item may name these as well as
    // recipients and offices the database already had.
    std::map<std::string, Recipient> directory = LoadDirectory(db);
    std::vector<std::string> names;
    for (const CampaignItem& item : file.items) {
        // This is where each code must have an address, which parsing the file leaves open. A
        // failure returns without a commit, so the items stored before it in this loop are given
        // up too.
        if (!ValidateItem(item, &directory, error) || !StoreItem(db, item, error)) {
            return false;
        }
        names.push_back(item.name);
    }
    // The file's items move to the front in the file's order, and those published earlier follow.
    // Leaving an item out of the file does not withdraw it.
    if (!WriteOrder(db, FrontOrder(names, PublishedOrder(db)))) {
        error = db.LastError();
        return false;
    }
    std::vector<std::string> codes;
    for (const Recipient& recipient : file.recipients) {
        codes.push_back(recipient.code);
    }
    return Finish(db, transaction, error, by, "publish",
                  "items: " + Listed(names) + "; recipients: " + Listed(codes));
}

bool SetRecipient(Database& db, const Recipient& recipient, std::string& error,
                  const AuditActor* by) {
    // Checked before the transaction is opened, so a refused recipient never locks the database.
    if (!ValidateRecipient(recipient, error)) {
        return false;
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = db.LastError();
        return false;
    }
    if (!UpsertRecipient(db, recipient, error)) {
        return false;
    }
    return Finish(db, transaction, error, by, "recipient", recipient.code);
}

bool ReorderItems(Database& db, const std::vector<std::string>& names, std::string& error,
                  const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = db.LastError();
        return false;
    }
    std::vector<std::string> published = PublishedOrder(db);
    std::set<std::string> live(published.begin(), published.end());
    // WriteOrder gives a position to whatever it is handed, so an unpublished name let through
    // here would be published without the checks of PublishItems. The list may be partial: with a,
    // b, c published, {c} gives c, a, b.
    for (const std::string& name : names) {
        if (!live.count(name)) {
            error = "\"" + name + "\" is not published";
            return false;
        }
    }
    if (!WriteOrder(db, FrontOrder(names, published))) {
        error = db.LastError();
        return false;
    }
    return Finish(db, transaction, error, by, "reorder", Listed(names));
}

bool WithdrawItems(Database& db, const std::vector<std::string>& names, std::string& error,
                   const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began() || !CheckNamesExist(db, names, error)) {
        // CheckNamesExist sets its own message and a transaction that did not begin sets none, so
        // an empty error here calls for the database's.
        if (error.empty()) {
            error = db.LastError();
        }
        return false;
    }
    // A name that exists but is not published is accepted and leaves the order as it was.
    // Withdrawing only takes the position away: the item, its recipients and its votes stay, and
    // PublishItems can bring it back.
    std::set<std::string> gone(names.begin(), names.end());
    std::vector<std::string> order;
    for (const std::string& name : PublishedOrder(db)) {
        if (!gone.count(name)) {
            order.push_back(name);
        }
    }
    if (!WriteOrder(db, order)) {
        error = db.LastError();
        return false;
    }
    return Finish(db, transaction, error, by, "withdraw", Listed(names));
}

bool LoadItem(Database& db, const std::string& name, StoredItem& stored) {
    // Finds unpublished items as well. They get position 0, which cannot be a real place because
    // WriteOrder counts from 1.
    Statement find(db, "SELECT id, name, kind, title, body, link, subject, confirm, "
                       "COALESCE(position, 0) FROM items WHERE name = ?");
    find.Bind(1, name);
    if (!find.Step()) {
        return false;
    }
    Statement entries(db, RecipientsOfItem);
    stored = {ItemOfRow(find, entries), find.Int(8)};
    // False can thus also mean that the recipients could not be read, not only that the name is
    // unknown.
    return !entries.Failed();
}

EditOutcome SaveItem(Database& db, const CampaignItem& item, bool isNew, const AuditActor& by) {
    EditOutcome outcome;
    Transaction transaction(db);
    if (!transaction.Began()) {
        outcome.error = "cannot lock the database: " + db.LastError();
        return outcome;
    }
    std::map<std::string, Recipient> directory = LoadDirectory(db);
    outcome.fields = CheckItemFields(item, &directory);
    StoredItem stored;
    bool exists = LoadItem(db, item.name, stored);
    // StoreItem would simply update an item of the same name, so this test is what keeps a new
    // item from overwriting an old one. It runs even when fields have problems, so that a taken
    // name is reported along with them, in front, where the name field belongs.
    if (isNew && exists) {
        outcome.fields.insert(outcome.fields.begin(),
                              {"name", "an item is already named " + item.name});
    } else if (!isNew && (!exists || stored.item.kind != item.kind)) {
        outcome.error = "no " + std::string(KindName(item.kind)) + " is named " + item.name;
    }
    if (!outcome.Ok()) {
        return outcome;
    }
    if (!StoreItem(db, item, outcome.error) ||
        !Finish(db, transaction, outcome.error, &by, isNew ? "item create" : "item edit",
                std::string(KindName(item.kind)) + " " + item.name)) {
        // The failure is passed on only through the outcome's content, so it must not leave with
        // an empty message.
        if (outcome.error.empty()) {
            outcome.error = db.LastError();
        }
    }
    return outcome;
}

bool PublishItems(Database& db, const std::vector<std::string>& names, std::string& error,
                  const AuditActor& by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    std::map<std::string, Recipient> directory = LoadDirectory(db);
    // The items are checked as stored, and all of them before the order is written. The first
    // unknown or invalid one ends the call with nothing published.
    for (const std::string& name : names) {
        StoredItem stored;
        if (!LoadItem(db, name, stored)) {
            error = "no item is named \"" + name + "\"";
            return false;
        }
        // The directory may have changed since the item was saved.
        if (!ValidateItem(stored.item, &directory, error)) {
            return false;
        }
    }
    // An item already published moves to the front with the others named.
    if (!WriteOrder(db, FrontOrder(names, PublishedOrder(db)))) {
        error = db.LastError();
        return false;
    }
    return Finish(db, transaction, error, &by, "publish", "items: " + Listed(names));
}

bool PublishVersion(Database& db, const std::string& version, const std::string& program,
                    const std::string& note, std::string& error, const AuditActor* by) {
    if (!IsVersionText(version)) {
        error = "a version is 1 to 15 letters, digits, '.', '-' or '_'";
        return false;
    }
    // A Windows executable begins with the two bytes MZ, so a shorter text cannot be one.
    if (program.size() < 2 || program.compare(0, 2, "MZ") != 0 || program.size() > ProgramMax) {
        error = "the program must be a Windows executable (MZ) of at most 32 MiB";
        return false;
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = db.LastError();
        return false;
    }
    // Looks among withdrawn releases too: any row with this version is a refusal, and the 0 or 1
    // only decides how the message is worded.
    Statement earlier(
        db, "SELECT CASE WHEN withdrawn_at IS NULL THEN 0 ELSE 1 END FROM program_versions "
            "WHERE version = ?");
    earlier.Bind(1, version);
    if (earlier.Step()) {
        error = "version " + version + " was published before" +
                (earlier.Int(0) ? " and withdrawn" : "") + "; give the new program a new version";
        return false;
    }
    std::string current = CurrentReleaseVersion(db);
    // Compares with the release now offered, not with withdrawn ones: when 1.3 is withdrawn and
    // 1.2 is current again, a version between the two is accepted. With no current release there
    // is nothing to compare.
    if (!current.empty() && VersionOrder(version.c_str(), current.c_str()) != 1) {
        error = "version " + version + " is not newer than the current release " + current +
                ": programs of version " + current + " would never be offered it";
        return false;
    }
    Statement insert(db, "INSERT INTO program_versions (version, program, note) VALUES (?, ?, ?)");
    // Bound as a blob because the program is binary; length(program) in ListReleases then counts
    // its bytes.
    if (!insert.Bind(1, version).BindBlob(2, program).Bind(3, note).Run()) {
        error = "cannot store version " + version + ": " + db.LastError();
        return false;
    }
    return Finish(db, transaction, error, by, "publish-version",
                  version + " (" + std::to_string(program.size()) + " bytes)");
}

std::vector<ListedRelease> ListReleases(Database& db) {
    std::vector<ListedRelease> releases;
    std::string current = CurrentReleaseVersion(db);
    // The size is taken inside the database, so that listing the releases does not read out every
    // program. An empty withdrawn_at marks a release that still stands.
    Statement rows(db, "SELECT version, published_at, COALESCE(withdrawn_at, ''), "
                       "length(program), note FROM program_versions ORDER BY id DESC");
    while (rows.Step()) {
        ListedRelease release{rows.Text(0), rows.Text(1), rows.Text(2),
                              rows.Int(3),  rows.Text(4), false};
        // When no release is offered, current is empty and matches no row, since IsVersionText
        // lets no empty version be stored.
        release.current = release.version == current;
        releases.push_back(release);
    }
    return releases;
}

bool WithdrawRelease(Database& db, const std::string& version, std::string& error,
                     const AuditActor* by) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = db.LastError();
        return false;
    }
    Statement find(db, "SELECT withdrawn_at FROM program_versions WHERE version = ?");
    find.Bind(1, version);
    if (!find.Step()) {
        error = "no release has the version " + version;
        return false;
    }
    // A second withdrawal is refused, which keeps the time of the first.
    if (!find.IsNull(0)) {
        error = "version " + version + " was withdrawn at " + find.Text(0);
        return false;
    }
    // The row is marked and not deleted, so PublishVersion still finds the version and refuses to
    // use it again. The newest release still standing, if there is one, becomes the current one.
    Statement withdraw(db, "UPDATE program_versions SET withdrawn_at = "
                           "strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE version = ?");
    if (!withdraw.Bind(1, version).Run()) {
        error = db.LastError();
        return false;
    }
    return Finish(db, transaction, error, by, "releases withdraw", version);
}

// Lets a holder of a loaded campaign see whether it is out of date without reading it all again;
// -1 means that no revision could be read.
int64_t CampaignRevision(Database& db) {
    Statement revision(db, "SELECT value FROM meta WHERE key = 'campaign_revision'");
    return revision.Step() ? revision.Int(0) : -1;
}

bool LoadCampaign(Database& db, Campaign& campaign, std::string& error) {
    campaign = {};
    // One read transaction, so that the revision matches what is read with it.
    if (!db.Exec("BEGIN", &error)) {
        return false;
    }
    // Declared outside the block because the statements end with it: they have to be closed before
    // the COMMIT below, and their outcome is needed after it.
    bool failed;
    {
        campaign.revision = CampaignRevision(db);
        campaign.directory = LoadDirectory(db);
        campaign.offices = OfficeDirectory(LoadOffices(db), LoadCrosswalk(db));
        Statement items(db, "SELECT id, name, kind, title, body, link, subject, confirm FROM items "
                            "WHERE position IS NOT NULL ORDER BY position, id");
        Statement entries(db, RecipientsOfItem);
        // items is still in the middle of its rows while ItemOfRow runs entries for each, so the
        // two must be separate statements.
        while (items.Step()) {
            campaign.items.push_back({items.Int(0), ItemOfRow(items, entries)});
        }
        Statement release(db, "SELECT version, program, note FROM program_versions "
                              "WHERE withdrawn_at IS NULL ORDER BY id DESC LIMIT 1");
        // No row is no failure: release then stays null, which means that no program is offered.
        if (release.Step()) {
            campaign.release = std::make_shared<const ProgramRelease>(
                ProgramRelease{release.Text(0), release.Text(1), release.Text(2)});
        }
        // A loop over Step ends in the same way after the last row and after an error, so each
        // statement is asked afterwards; otherwise a half-read campaign would pass for a whole
        // one.
        failed = items.Failed() || entries.Failed() || release.Failed();
    }
    if (failed) {
        error = db.LastError();
    }
    // Needed after a failed read too: the connection would otherwise stay inside the transaction
    // and the next BEGIN would fail.
    if (!db.Exec("COMMIT", &error)) {
        db.Exec("ROLLBACK");
        return false;
    }
    return !failed;
}

std::vector<ListedItem> ListItems(Database& db) {
    std::vector<ListedItem> list;
    // "position IS NULL" is 0 for published items and 1 for the others, so the published ones come
    // first in their order and the rest follow by id, shown with position 0. The votes are counted
    // in a subquery, which keeps items without votes in the list with a count of 0.
    Statement rows(db, "SELECT i.id, i.name, i.kind, i.title, COALESCE(i.position, 0), "
                       "(SELECT COUNT(*) FROM votes v WHERE v.item_id = i.id) FROM items i "
                       "ORDER BY i.position IS NULL, i.position, i.id");
    while (rows.Step()) {
        list.push_back(
            {rows.Int(0), rows.Text(1), rows.Text(2), rows.Text(3), rows.Int(4), rows.Int(5)});
    }
    return list;
}

bool FindActionByCode(Database& db, const std::string& code, int64_t& id, std::string& title,
                      bool& published) {
    // Unpublished actions are found as well, and published tells the two apart. The kind belongs
    // in the condition because the other kinds store their directive word as code. The three
    // results are written only when an action is found.
    Statement find(db, "SELECT id, title, position IS NOT NULL FROM items "
                       "WHERE kind = 'action' AND code = ?");
    find.Bind(1, code);
    if (!find.Step()) {
        return false;
    }
    id = find.Int(0);
    title = find.Text(1);
    published = find.Int(2) != 0;
    return true;
}

} // namespace voxserver
