// The handlers of the campaign's pages in the administration's route table: actions, the
// directory, releases, tallies and the votes export. Each opens the administration's database
// connection, runs the page (action_pages.h and the others) and answers with its result.
#pragma once

namespace voxserver {

struct AdminCall;

void ActionsPage(AdminCall& call);
void NewActionPage(AdminCall& call);
void NewActionPost(AdminCall& call);
void EditActionPage(AdminCall& call);
void EditActionPost(AdminCall& call);
void PublishActionPost(AdminCall& call);
void ReorderActionPost(AdminCall& call);
void WithdrawActionPost(AdminCall& call);
void DirectoryPage(AdminCall& call);
void OfficesImportPost(AdminCall& call);
void CrosswalkImportPost(AdminCall& call);
void ReleasesPage(AdminCall& call);
void ReleaseUploadPost(AdminCall& call);
void ReleaseWithdrawPost(AdminCall& call);
void TalliesPage(AdminCall& call);
void VotesExport(AdminCall& call);

} // namespace voxserver
