/*
 * Answers the requests for the action pages by calling the campaign's store and turning the
 * outcome into a page or a redirect. A change that succeeds redirects to a GET whose query carries
 * a "done" code and the item's name, from which NoticeOf builds the message on the next page. A
 * refused publish, withdraw or move shows the list again with status 409 through Refused, while a
 * refused save shows the form again with status 422 and what the user typed. The functions keep
 * nothing between requests: the database and the query hold all the state.
 */
#include "web/admin/action_pages.h"

#include <algorithm>
#include <array>

#include "campaign/campaign_store.h"
#include "campaign/office_import.h"
#include "web/admin/action_form.h"
#include "web/admin/action_views.h"

namespace voxserver {
namespace {

// What a change reports on the list it returns to: "?done=published&name=x".
struct DoneNotice {
    const char* code;
    const char* text; // the item's name between the two
    const char* after;
};
constexpr char InTheFeed[] = ": every server's feed carries the change within a second.";
// Each code must match the one its redirect sends, from ListAfter or SaveAction; a code not in the
// table gives no notice. "done=created&name=x" reads "Created x: publish it to put it in the
// campaign."
constexpr std::array<DoneNotice, 5> DoneNotices = {{
    {"created", "Created ", ": publish it to put it in the campaign."},
    {"saved", "Saved ", ". A published item changes in every server's feed within a second."},
    {"published", "Published ", InTheFeed},
    {"withdrawn", "Withdrew ", InTheFeed},
    {"moved", "Moved ", InTheFeed},
}};

std::string NoticeOf(const FormValues& query) {
    std::string done = ValueOf(query, "done");
    for (const DoneNotice& notice : DoneNotices) {
        if (done == notice.code) {
            return notice.text + ValueOf(query, "name") + notice.after;
        }
    }
    return "";
}

PageResult ListAfter(const char* done, const std::string& name) {
    return PageResult::SeeOther(std::string("/actions?done=") + done + "&name=" + name);
}

PageResult Refused(Database& db, const std::string& error) {
    // The empty query keeps a notice of success off a page that reports a refusal. The problem is
    // set after ShowActions so that it replaces the one ShowActions put there.
    FormValues none;
    PageResult page = ShowActions(db, none);
    page.status = 409;
    page.view.set("problem", Shown(error));
    return page;
}

// The names of the published items, in their order.
std::vector<std::string> PublishedNames(Database& db) {
    std::vector<std::string> names;
    for (const ListedItem& item : ListItems(db)) {
        if (item.position != 0) {
            names.push_back(item.name);
        }
    }
    return names;
}

// The states whose crosswalk holds zip5, or the one asked for.
std::vector<std::string> StatesOf(Database& db, const std::string& zip5, const std::string& state) {
    std::vector<std::string> states;
    // A state asked for is taken as it is, without a look in the crosswalk. Otherwise each state
    // comes once, in the order first met: rows NY, NJ, NY give NY, NJ.
    if (!state.empty()) {
        return {state};
    }
    for (const ZipDistrict& row : LookupZip(db, zip5)) {
        if (std::find(states.begin(), states.end(), row.state) == states.end()) {
            states.push_back(row.state);
        }
    }
    return states;
}

void AddPreviewFor(Database& db, mustache::data& view, const CampaignItem& item,
                   const FormValues& query) {
    std::string zip = ValueOf(query, "zip");
    std::string state = ValueOf(query, "state");
    view.set("zip", zip);
    view.set("state", state);
    // Set before the steps that can fail, so that the template finds a value when none of them
    // does.
    view.set("zipError", false);
    Campaign campaign;
    std::string error;
    if (!LoadCampaign(db, campaign, error)) {
        view.set("zipError", Shown(error));
        return;
    }
    std::string zip5(Zip5Of(zip));
    // A ZIP that Zip5Of does not accept is reported, but the preview still follows: zip5 is empty,
    // so no state is looked up and the page is the one for a voter whose offices are not known.
    if (!zip.empty() && zip5.empty()) {
        view.set("zipError", "\"" + zip + "\" is not a ZIP code");
    }
    std::vector<std::string> states =
        zip5.empty() ? std::vector<std::string>{} : StatesOf(db, zip5, state);
    AddPreview(view, item, campaign.offices, states, zip5);
}

PageResult FormPage(int status, const ActionFormState& state) {
    std::string kind = KindName(state.item.kind);
    return PageResult::Page(status, state.isNew ? "New " + kind : "Edit " + state.item.name,
                            "action_edit", ActionFormView(state));
}

} // namespace

std::string ValueOf(const FormValues& values, const std::string& name) {
    for (const FormField& field : values) {
        if (field.name == name) {
            return field.value;
        }
    }
    return "";
}

PageResult ShowActions(Database& db, const FormValues& query) {
    Campaign campaign;
    std::string error;
    // The result is not tested because the list does not depend on it: the items come from
    // ListItems, and a failed load shows its error as the page's problem.
    LoadCampaign(db, campaign, error);
    mustache::data view = ActionListView(ListItems(db), campaign);
    view.set("notice", Optional(Shown(NoticeOf(query))));
    view.set("problem", Optional(Shown(error)));
    return PageResult::Page(200, "Actions", "actions", view);
}

PageResult ShowNewAction(const FormValues& query) {
    ActionFormState state;
    ParseKind(ValueOf(query, "kind"), state.item.kind);
    return FormPage(200, state);
}

PageResult ShowEditAction(Database& db, const FormValues& query) {
    StoredItem stored;
    if (!LoadItem(db, ValueOf(query, "name"), stored)) {
        return Refused(db, "no item is named \"" + ValueOf(query, "name") + "\"");
    }
    ActionFormState state{stored.item, false, stored.position, {}, ""};
    PageResult page = FormPage(200, state);
    page.view.set("notice", Optional(Shown(NoticeOf(query))));
    AddPreviewFor(db, page.view, stored.item, query);
    return page;
}

PageResult SaveAction(Database& db, const FormValues& form, bool isNew, const AuditActor& by) {
    ActionForm read = ReadActionForm(form);
    ActionFormState state{read.item, isNew, 0, read.problems, ""};
    StoredItem stored;
    // The position is read before saving because the posted form does not carry it, and a form
    // shown again must still tell whether the item is published.
    if (!isNew && LoadItem(db, read.item.name, stored)) {
        state.position = stored.position;
    }
    // An item with reading problems never reaches SaveItem: a text that could not be converted is
    // empty in it and would be stored so.
    if (read.problems.empty()) {
        EditOutcome outcome = SaveItem(db, read.item, isNew, by);
        if (outcome.Ok()) {
            return PageResult::SeeOther("/actions/edit?name=" + read.item.name +
                                        (isNew ? "&done=created" : "&done=saved"));
        }
        // Fields refused by the store are named by entry, so they are translated to form rows; an
        // error of no one field goes to generalError.
        state.errors = FormFieldErrors(read, outcome.fields);
        state.generalError = outcome.error;
    }
    PageResult page = FormPage(422, state);
    // ShowEditAction fills these two from the query and the stored item; here they are switched
    // off, since what was typed has not been saved.
    page.view.set("notice", false);
    page.view.set("previews", false);
    return page;
}

PageResult PublishAction(Database& db, const FormValues& form, const AuditActor& by) {
    std::string name = ValueOf(form, "name");
    std::string error;
    if (!PublishItems(db, {name}, error, by)) {
        return Refused(db, error);
    }
    return ListAfter("published", name);
}

PageResult WithdrawAction(Database& db, const FormValues& form, const AuditActor& by) {
    std::string name = ValueOf(form, "name");
    std::string error;
    if (!WithdrawItems(db, {name}, error, &by)) {
        return Refused(db, error);
    }
    return ListAfter("withdrawn", name);
}

PageResult MoveAction(Database& db, const FormValues& form, const AuditActor& by) {
    std::string name = ValueOf(form, "name");
    // ReorderItems is given the full list of published names, so a move is made by swapping two
    // neighbours in the present order.
    std::vector<std::string> order = PublishedNames(db);
    auto at = std::find(order.begin(), order.end(), name);
    if (at == order.end()) {
        return Refused(db, "\"" + name + "\" is not published");
    }
    bool up = ValueOf(form, "move") == "up";
    // Any value but "up" moves the item down. From A, B, C, moving B up gives B, A, C. The test
    // keeps the swap inside the list: the first item moved up, or the last moved down, leaves the
    // order as it was.
    if (up ? at != order.begin() : at + 1 != order.end()) {
        std::iter_swap(at, up ? at - 1 : at + 1);
    }
    std::string error;
    if (!ReorderItems(db, order, error, &by)) {
        return Refused(db, error);
    }
    return ListAfter("moved", name);
}

} // namespace voxserver
