// Reading an operator's CSV file with a header line into named cells, strictly: every record on
// one line, quoting as RFC 4180 has it, the header naming each column once. Parsing is Debian's
// libcsv; this file adds the columns, the line numbers and the refusals.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

struct CsvColumn {
    const char* name;
    bool required;
};

struct CsvRecord {
    int line = 0;                   // 1 is the header
    std::vector<std::string> cells; // in the order of the columns asked for; "" when absent
};

// What reading a table changed or left out, for the operator.
struct CsvNotes {
    bool fromUtf8 = false;                   // the cells were converted to windows-1252
    std::vector<std::string> ignoredColumns; // header names of no column asked for
};

// Reads text (the file fileName) whose header names some of columns, in any order; a column not
// asked for is ignored. Blank lines are skipped. The text is UTF-8 when it begins with a
// byte-order mark, or when it is well-formed UTF-8 with a byte beyond ASCII; its cells are then
// converted to windows-1252. Any other text is windows-1252 already. On failure error reads
// "FILE: line N: ..." and records is left empty.
bool ReadCsvTable(std::string_view text, const std::string& fileName,
                  std::span<const CsvColumn> columns, std::vector<CsvRecord>& records,
                  std::string& error, CsvNotes* notes = nullptr);

// "FILE: line N: field NAME: message", the form of every refusal of a cell.
std::string CsvFieldError(const std::string& fileName, int line, const char* field,
                          const std::string& message);

// A refusal of the file fileName in its parts, for a form to show each where it belongs.
struct CsvRefusal {
    std::string file;
    int line = 0;      // 0 when the refusal names no line
    std::string field; // empty when it names no field
    std::string message;

    bool operator==(const CsvRefusal&) const = default;
};
// Parts a refusal of fileName written "FILE: line N: field NAME: message", "FILE: line N:
// message" or any other text (which is all message).
CsvRefusal PartCsvRefusal(const std::string& fileName, const std::string& error);

} // namespace voxserver
