// What an import of the directory or the crosswalk tells the operator beyond its count: what
// reading the file changed, where the directory and the crosswalk do not meet, and which offices
// the five boxes of an action leave out.
#pragma once
#include <ostream>
#include <vector>

#include "campaign/directory_report.h"
#include "campaign/office_import.h"

namespace voxserver {

void PrintImportNotes(const ImportNotes& notes, std::ostream& out);
void PrintDirectoryReport(const DirectoryReport& report, std::ostream& out);
// The offices an action leaves out for one ZIP code, as districts lookup shows them.
void PrintCuts(const std::vector<BoxCut>& cuts, std::ostream& out);

} // namespace voxserver
