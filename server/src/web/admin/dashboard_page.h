// The dashboard: each published item in the feed or waiting and why, Yes and No per action as
// published (the status page's suppression of small counts), the votes of the last hour and
// day, and the outbox.
#pragma once

namespace voxserver {

struct AdminCall;

void DashboardPage(AdminCall& call);

} // namespace voxserver
