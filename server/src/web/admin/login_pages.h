// The login page, logging in and out, and the style sheet: what the administration shows
// without a session (logout aside).
#pragma once

namespace voxserver {

struct AdminCall;

void LoginPage(AdminCall& call);
void LoginPost(AdminCall& call);
void LogoutPost(AdminCall& call);
void StyleSheet(AdminCall& call);

} // namespace voxserver
