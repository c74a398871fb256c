/*
 * Lists the staff users and handles adding, removing, changing the role of and resetting the
 * password of one. Each POST handler reads its fields through the Posted helpers, runs the change
 * through Apply and reports with ShowOutcome, and every route ends in ShowUsers, which reads the
 * list afresh. A Posted helper that refuses its field has already rendered the page and moved data
 * away, so its caller must return at once. Messages and form values travel to the page in that one
 * PageData.
 */
#include "web/admin/users_pages.h"

#include "web/admin/admin_call.h"

namespace voxserver {
namespace {

// The order here is the order in which the roles are offered in each list of choices.
constexpr StaffRole Roles[] = {StaffRole::Viewer, StaffRole::Editor, StaffRole::Admin};

PageData RoleChoices(StaffRole chosen) {
    PageData choices = PageListOf();
    for (StaffRole role : Roles) {
        PageData choice;
        choice.set("value", RoleName(role));
        choice.set("selected", PageFlag(role == chosen));
        choices.push_back(choice);
    }
    return choices;
}

// The page with data's notice, problem and the add form's values as given; status as told.
void ShowUsers(AdminCall& call, PageData data, int status = 200) {
    // Left without a value when the list could not be read, which is different from a list with no
    // users in it.
    std::optional<std::vector<StaffUser>> users;
    if (!call.WithDatabase([&](Database& db) { users = ListStaffUsers(db); })) {
        return;
    }
    PageData rows = PageListOf();
    for (const StaffUser& user : users.value_or(std::vector<StaffUser>{})) {
        PageData row;
        row.set("name", user.name);
        row.set("role", RoleName(user.role));
        row.set("added", user.createdAt);
        row.set("roles", RoleChoices(user.role));
        // Marks the row of the user who is logged in, so the template can treat it differently.
        row.set("self", PageFlag(user.name == call.session.user));
        rows.push_back(row);
    }
    if (!users) {
        // Replaces a problem the caller may have set, while a notice stays: a change can have
        // succeeded though the list cannot be read after it.
        data.set("problem", "The users cannot be read.");
    }
    data.set("users", rows);
    // The role chosen in a refused add form is selected again. On a first visit, or when the text
    // posted is no role, the choice falls back to Viewer. This must be read before data is moved
    // into Render.
    const PageData* asked = data.get("add_role");
    std::optional<StaffRole> role =
        asked && asked->is_string() ? ParseRole(asked->string_value()) : std::nullopt;
    data.set("add_roles", RoleChoices(role.value_or(StaffRole::Viewer)));
    call.Render("users", "Users", std::move(data), status);
}

// How a change went, on the page.
void ShowOutcome(AdminCall& call, StaffChange change, const std::string& name,
                 const std::string& done, const std::string& error, PageData data = PageData()) {
    // Pairs each unsuccessful result with its status and the opening of its message, which the
    // user name completes. Done is handled apart, below; a new StaffChange value needs a row here,
    // or no page is rendered for it.
    static constexpr struct {
        StaffChange change;
        int status;
        const char* says;
    } Outcomes[] = {
        {StaffChange::Exists, 409, "There is a user of that name already: "},
        {StaffChange::Missing, 404, "There is no user of that name: "},
        {StaffChange::LastAdmin, 409, "This is the last admin (add another admin first): "},
        {StaffChange::Failed, 500, "Nothing was changed, the database failed for: "},
    };
    if (change == StaffChange::Done) {
        data.set("notice", done);
        ShowUsers(call, std::move(data));
        return;
    }
    for (const auto& outcome : Outcomes) {
        if (outcome.change == change) {
            data.set("problem", outcome.says + name);
            // The database's own error goes to the log only; the page names just the user
            // concerned.
            if (call.admin.log && change == StaffChange::Failed) {
                call.admin.log("admin: users: " + error);
            }
            ShowUsers(call, std::move(data), outcome.status);
            return;
        }
    }
}

// The user name posted as "name"; "" (and the page with why) when it is not one.
std::string PostedName(AdminCall& call, PageData& data) {
    std::string name = call.Field("name");
    std::string why;
    // An empty return can serve as the refusal because the caller takes "" for no name; why is
    // shown both in the general problem and beside the field.
    if (!IsStaffName(name, why)) {
        data.set("problem", "Nothing was changed: " + why + ".");
        data.set("name_error", why);
        ShowUsers(call, std::move(data), 400);
        return "";
    }
    return name;
}

// The new password posted as "password" and "password_again"; false (and the page) if refused.
bool PostedPassword(AdminCall& call, PageData& data, std::string& password) {
    password = call.Field("password");
    std::string why;
    // The two entries are compared first, so a mistyped pair is reported as such and not by the
    // rules for a password.
    if (password != call.Field("password_again")) {
        why = "the two passwords differ";
    } else if (!IsAcceptablePassword(password, why)) {
    } else {
        return true;
    }
    data.set("problem", "Nothing was changed: " + why + ".");
    data.set("password_error", why);
    ShowUsers(call, std::move(data), 400);
    return false;
}

// The role posted as "role"; nullopt (and the page with why) when it is none.
std::optional<StaffRole> PostedRole(AdminCall& call, PageData& data) {
    std::optional<StaffRole> role = ParseRole(call.Field("role"));
    // On a refusal data is moved into the page and is not to be used by the caller afterwards.
    if (!role) {
        data.set("problem", "Nothing was changed: choose a role.");
        ShowUsers(call, std::move(data), 400);
    }
    return role;
}

// change(db, error) on the administration's connection; Failed when it cannot be reached.
template <typename Change> StaffChange Apply(AdminCall& call, std::string& error, Change change) {
    // Failed from the start, so it also covers a callback that never ran; error is then still
    // empty.
    StaffChange outcome = StaffChange::Failed;
    call.WithDatabase([&](Database& db) { outcome = change(db, error); });
    return outcome;
}

} // namespace

void UsersPage(AdminCall& call) {
    ShowUsers(call, PageData());
}

void UsersAddPost(AdminCall& call) {
    PageData data;
    // Name and role are stored before any check, because the checks render the page themselves and
    // the add form should come back filled in. The passwords are not put back.
    data.set("add_name", call.Field("name"));
    data.set("add_role", call.Field("role"));
    std::string name = PostedName(call, data);
    std::string password;
    // The order counts: after a refused name the page is already rendered, and the password must
    // not be checked and rendered a second time.
    if (name.empty() || !PostedPassword(call, data, password)) {
        return;
    }
    std::optional<StaffRole> role = PostedRole(call, data);
    if (!role) {
        return;
    }
    std::string error;
    StaffChange change = Apply(call, error, [&](Database& db, std::string& why) {
        return AddStaffUser(db, {name, *role, ""}, password, call.Actor(), why);
    });
    std::string done = "Added " + name + " as " + RoleName(*role) + ".";
    // After a success the add form comes back blank; after a failure it keeps what was typed,
    // ready to be corrected.
    ShowOutcome(call, change, name, done, error,
                change == StaffChange::Done ? PageData() : std::move(data));
}

void UsersRemovePost(AdminCall& call) {
    PageData data;
    std::string name = PostedName(call, data);
    if (name.empty()) {
        return;
    }
    std::string error;
    StaffChange change = Apply(call, error, [&](Database& db, std::string& why) {
        return RemoveStaffUser(db, name, call.Actor(), why);
    });
    // The success text is made before the result is looked at; ShowOutcome uses it only for Done.
    ShowOutcome(call, change, name, "Removed " + name + "; their sessions are ended.", error);
}

void UsersResetPasswordPost(AdminCall& call) {
    PageData data;
    std::string name = PostedName(call, data);
    std::string password;
    // As when adding, a refused name stops here before the password is read. No typed values are
    // kept for the form.
    if (name.empty() || !PostedPassword(call, data, password)) {
        return;
    }
    std::string error;
    StaffChange change = Apply(call, error, [&](Database& db, std::string& why) {
        return ResetStaffPassword(db, name, password, call.Actor(), why);
    });
    ShowOutcome(call, change, name, "New password for " + name + "; their sessions are ended.",
                error);
}

void UsersRolePost(AdminCall& call) {
    PageData data;
    std::string name = PostedName(call, data);
    // PostedRole is skipped after a refused name, since it could render a second page from data
    // already moved away. Either refusal thus arrives as an empty role.
    std::optional<StaffRole> role = name.empty() ? std::nullopt : PostedRole(call, data);
    if (!role) {
        return;
    }
    std::string error;
    StaffChange change = Apply(call, error, [&](Database& db, std::string& why) {
        return SetStaffRole(db, name, *role, call.Actor(), why);
    });
    ShowOutcome(call, change, name, name + " is now " + RoleName(*role) + ".", error);
}

} // namespace voxserver
