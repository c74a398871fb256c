// The audit trail, newest first: who changed what, when, from which address (admins only).
#pragma once

namespace voxserver {

struct AdminCall;

void AuditPage(AdminCall& call);

} // namespace voxserver
