// What the directory page shows, as its template's data: an import's outcome (what was stored,
// or the refusal's file, line and field), the upload forms, and a ZIP code's offices.
#pragma once
#include <string>

#include "campaign/directory_upload.h"
#include "campaign/zip_lookup.h"
#include "web/admin/view_values.h"

namespace voxserver {

struct Campaign;

// The page with the stored counts and the two upload forms.
mustache::data DirectoryView(size_t offices, size_t rows);
// An import's outcome; report is the summary of what does not meet (empty when all meets).
void AddImportOutcome(mustache::data& view, Imported what, const std::string& fileName,
                      const ImportOutcome& outcome, const std::string& notes,
                      const std::string& report);
void AddZipLookup(mustache::data& view, const ZipLookup& found);

} // namespace voxserver
