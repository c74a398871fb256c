// The operator's CSV files: any bytes are read without a fault; what is accepted re-reads to the
// same cells when written back quoted, every refusal names the file and a line, and accepted
// offices and crosswalk rows hold only what the feed can carry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/csv_table.h"
#include "base/text_encoding.h"
#include "campaign/office_import.h"
#include "fuzz_check.h"

using namespace voxserver;

namespace {

// The rewritten table in the fuzz target spells these names out as its header, a,b,c, and joins
// three cells a record, so a change to the columns must be made there too.
constexpr CsvColumn Columns[] = {{"a", true}, {"b", false}, {"c", false}};

// Wraps a cell in quotes and doubles each quote inside it, so that commas and line breaks in the
// cell stay data. For example, x"y is written as "x""y", and an empty cell as "".
std::string Quoted(const std::string& cell) {
    std::string out = "\"";
    for (char c : cell) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// rfind with a start position of 0 can only match at the beginning, so this is a prefix test: the
// file name must open the message, not merely occur in it.
void CheckRefusal(const std::string& error, const char* file) {
    FUZZ_CHECK(error.rfind(std::string(file) + ": line ", 0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<CsvRecord> records;
    std::string error;
    if (ReadCsvTable(text, "f.csv", Columns, records, error)) {
        std::string again = "a,b,c\n";
        int previous = 1;
        for (const CsvRecord& record : records) {
            FUZZ_CHECK(record.cells.size() == 3);
            FUZZ_CHECK(record.line > previous);
            previous = record.line;
            again += Quoted(record.cells[0]) + "," + Quoted(record.cells[1]) + "," +
                     Quoted(record.cells[2]) + "\n";
        }
        // The cells are windows-1252 now; written back, they read the same unless their bytes
        // happen to form UTF-8, which a file is then taken to be.
        if (IsAscii(again) || FirstInvalidUtf8(again) != std::string::npos) {
            std::vector<CsvRecord> reread;
            FUZZ_CHECK(ReadCsvTable(again, "g.csv", Columns, reread, error));
            FUZZ_CHECK(reread.size() == records.size());
            for (size_t k = 0; k < records.size(); ++k) {
                FUZZ_CHECK(reread[k].cells == records[k].cells);
            }
        }
    } else {
        CheckRefusal(error, "f.csv");
        FUZZ_CHECK(records.empty());
    }

    std::vector<Office> offices;
    if (ParseOffices(text, "o.csv", offices, error)) {
        for (const Office& office : offices) {
            FUZZ_CHECK(!office.name.empty() && office.name.find('~') == std::string::npos);
            FUZZ_CHECK(office.name.size() + office.code.size() + 4 <= 127);
            FUZZ_CHECK(!office.address.empty() || !office.webForm.empty());
            FUZZ_CHECK(office.state.size() == 2);
        }
    } else {
        CheckRefusal(error, "o.csv");
    }
    std::vector<ZipDistrict> rows;
    if (ParseCrosswalk(text, "x.csv", rows, error)) {
        for (const ZipDistrict& row : rows) {
            FUZZ_CHECK(row.zip5.size() == 5 && !row.district.empty());
            FUZZ_CHECK(row.share >= 0 && row.share <= 1);
        }
    } else {
        CheckRefusal(error, "x.csv");
    }
    return 0;
}
