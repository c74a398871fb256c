// The users of the administration (admins only): the list, adding one, removing one, a new
// password, a new role. Each change is in the audit trail.
#pragma once

namespace voxserver {

struct AdminCall;

void UsersPage(AdminCall& call);
void UsersAddPost(AdminCall& call);
void UsersRemovePost(AdminCall& call);
void UsersResetPasswordPost(AdminCall& call);
void UsersRolePost(AdminCall& call);

} // namespace voxserver
