/*
 * Shows one page of the audit trail, starting from the entry id in the "before" parameter, and
 * links to the next older page when this one is full. The id travels in the link, so nothing is
 * remembered between requests.
 */
#include "web/admin/audit_page.h"

#include <cstdint>
#include "storage/audit.h"
#include "web/admin/admin_call.h"

namespace voxserver {
namespace {

constexpr int64_t EntriesPerPage = 200;

} // namespace

void AuditPage(AdminCall& call) {
    int64_t before = 0;
    std::string_view asked = call.request.Param("before");
    for (char c : asked) {
        // The bound leaves room for one more digit: before * 10 + 9 still fits. Anything
        // unreadable, such as "12x", falls back to 0, the same as no parameter.
        if (c < '0' || c > '9' || before > (INT64_MAX - 9) / 10) {
            before = 0;
            break;
        }
        before = before * 10 + (c - '0');
    }
    // Empty optional means the read failed; an empty list is merely a trail without entries.
    std::optional<std::vector<AuditRecord>> records;
    if (!call.WithDatabase(
            [&](Database& db) { records = ReadAuditTrail(db, before, EntriesPerPage); })) {
        return;
    }
    PageData data;
    PageData rows = PageListOf();
    for (const AuditRecord& record : records.value_or(std::vector<AuditRecord>{})) {
        PageData row;
        row.set("at", record.at);
        row.set("actor", record.entry.actor);
        row.set("address", record.entry.address);
        row.set("action", record.entry.action);
        row.set("detail", record.entry.detail);
        rows.push_back(row);
    }
    if (!records) {
        data.set("problem", "The audit trail cannot be read.");
    } else if (static_cast<int64_t>(records->size()) == EntriesPerPage) {
        // The last row's id becomes the next page's bound. With exactly 200 entries left the link
        // still appears.
        data.set("older", "/audit?before=" + std::to_string(records->back().id));
    }
    data.set("entries", rows);
    call.Render("audit", "Audit trail", std::move(data));
}

} // namespace voxserver
