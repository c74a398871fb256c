// The pages of the actions and messages: the list with publish, reorder and withdraw, the form
// that creates or edits an item (each refusal at its field), and the preview of the program's
// action page for a ZIP code. Every change goes through the campaign's own routines, as the
// commands' do, and is written to the audit trail as the staff member's.
#pragma once
#include <string>
#include <vector>

#include "base/form_body.h"
#include "web/admin/page_result.h"

namespace voxserver {

class Database;
struct AuditActor;

// A request's query or form, by name.
using FormValues = std::vector<FormField>;
std::string ValueOf(const FormValues& values, const std::string& name);

// GET /actions (notice: what a change before it did, from the query).
PageResult ShowActions(Database& db, const FormValues& query);
// GET /actions/new?kind=KIND
PageResult ShowNewAction(const FormValues& query);
// GET /actions/edit?name=NAME[&zip=ZIP&state=XX]
PageResult ShowEditAction(Database& db, const FormValues& query);
// POST /actions/new and /actions/edit: saved, or the form again with its refusals.
PageResult SaveAction(Database& db, const FormValues& form, bool isNew, const AuditActor& by);
// POST /actions/publish, /actions/withdraw (name) and /actions/reorder (name, move up|down).
PageResult PublishAction(Database& db, const FormValues& form, const AuditActor& by);
PageResult WithdrawAction(Database& db, const FormValues& form, const AuditActor& by);
PageResult MoveAction(Database& db, const FormValues& form, const AuditActor& by);

} // namespace voxserver
