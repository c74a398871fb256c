/*
 * Turns the text of a CSV file into records whose cells stand in the caller's column order,
 * converted to windows-1252, or refuses the whole file with one message naming a line.
 * ReadCsvTable settles the encoding first, because later conversion depends on it, then cuts the
 * text at newlines and passes each line that is not blank to one libcsv parser. The first such
 * line is the header, and the map built from it places the cells of the lines after it.
 * PartCsvRefusal goes the other way and takes such a message apart, so it relies on the exact
 * wording that LineError and CsvFieldError produce.
 */
#include "base/csv_table.h"

#include <csv.h>

#include <algorithm>
#include <cstring>

#include "base/counted.h"
#include "base/text_encoding.h"

namespace voxserver {
namespace {

// What libcsv's callbacks fill for one physical line.
struct LineCells {
    std::vector<std::string> cells;
    int records = 0;
    // Only noted here and refused by Parse afterwards, since a libcsv callback has no return value
    // with which to stop the parse.
    bool hasNul = false;
};

// The cell is built from pointer and length, so a NUL byte inside it survives to be found instead
// of cutting the text short.
void OnCell(void* data, size_t length, void* context) {
    auto* line = static_cast<LineCells*>(context);
    std::string cell(static_cast<const char*>(data), length);
    line->hasNul = line->hasNul || cell.find('\0') != std::string::npos;
    line->cells.push_back(std::move(cell));
}

void OnRecordEnd(int, void* context) {
    ++static_cast<LineCells*>(context)->records;
}

// One parser for the whole file, reset by csv_fini after every line.
class LineParser {
  public:
    // CSV_STRICT makes a misplaced quote an error, and CSV_STRICT_FINI does the same for a quote
    // still open when csv_fini is called.
    LineParser() { ready_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0; }
    ~LineParser() {
        if (ready_) {
            csv_free(&parser_);
        }
    }
    // A copy would share the parser's buffer, and both destructors would free it.
    LineParser(const LineParser&) = delete;
    LineParser& operator=(const LineParser&) = delete;

    // Splits one line into its cells; false with problem set when it is not one CSV record.
    bool Parse(std::string_view line, LineCells& out, std::string& problem) {
        out = {};
        if (!ready_) {
            problem = "the CSV parser cannot start";
            return false;
        }
        // libcsv stops at a byte it cannot accept, so a count below the line's size means broken
        // quoting.
        size_t used = csv_parse(&parser_, line.data(), line.size(), OnCell, OnRecordEnd, &out);
        bool parsed = used == line.size();
        // The line comes without its newline, so the last cell and the record's end arrive only
        // here: for "a,b", csv_parse delivers "a" and csv_fini delivers "b".
        int finished = csv_fini(&parser_, OnCell, OnRecordEnd, &out);
        if (!parsed || finished != 0) {
            problem = "the quoting is broken (a quote inside an unquoted cell, text after a "
                      "closing quote, or a quote left open)";
            return false;
        }
        // libcsv ends a record at an unquoted carriage return as well, so "a\rb" counts two
        // records. One inside quotes is part of the cell and passes.
        if (out.records != 1) {
            problem = "a carriage return inside the line; every record is one line";
            return false;
        }
        if (out.hasNul) {
            problem = "a NUL byte";
            return false;
        }
        return true;
    }

  private:
    csv_parser parser_{};
    bool ready_ = false;
};

std::string LineError(const std::string& fileName, int line, const std::string& message) {
    return fileName + ": line " + std::to_string(line) + ": " + message;
}

// Blank lines have to be skipped before Parse: an empty line yields no record and would be refused
// there as not being exactly one.
bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// What a header of one cell holding the other usual separators suggests.
std::string SeparatorHint(const std::vector<std::string>& header) {
    // With two or more cells the commas did separate something, so another separator is not the
    // likely cause.
    if (header.size() != 1) {
        return "";
    }
    if (header[0].find(';') != std::string::npos) {
        return "; the header looks semicolon-separated, and cells are separated by commas";
    }
    if (header[0].find('\t') != std::string::npos) {
        return "; the header looks tab-separated, and cells are separated by commas";
    }
    return "";
}

// The line of the byte at offset in text.
int LineOf(std::string_view text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The encoding of text: a byte-order mark, or valid UTF-8 with a byte beyond ASCII, is UTF-8;
// anything else is taken as windows-1252 as it stands.
bool DecideEncoding(std::string_view& text, const std::string& fileName, bool& utf8,
                    std::string& error) {
    // text is the caller's own view, so the mark is removed for the parsing too; left in place, it
    // would become part of the first column's name.
    bool marked = text.starts_with("\xEF\xBB\xBF");
    if (marked) {
        text.remove_prefix(3);
    }
    size_t invalid = FirstInvalidUtf8(text);
    if (marked && invalid != std::string_view::npos) {
        error = LineError(fileName, LineOf(text, invalid),
                          "the file begins with a UTF-8 byte-order mark, but this line is not "
                          "UTF-8");
        return false;
    }
    // Plain ASCII without a mark gives false, which costs nothing, as its bytes are the same in
    // both encodings.
    utf8 = marked || (invalid == std::string_view::npos && !IsAscii(text));
    return true;
}

// Maps the header's names to columns: placeOfCell gets each cell's column, or -1 for a column
// that is not read.
bool ReadHeader(const std::vector<std::string>& header, std::span<const CsvColumn> columns,
                std::vector<int>& placeOfCell, CsvNotes& notes, std::string& problem) {
    // Names must match exactly, and only columns that are read are checked for repetition. With
    // columns a and b, the header "b,x,a" gives placeOfCell 1, -1, 0 and notes x as ignored.
    std::vector<bool> seen(columns.size(), false);
    for (const std::string& name : header) {
        auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const CsvColumn& c) { return name == c.name; });
        if (found == columns.end()) {
            notes.ignoredColumns.push_back(name);
            placeOfCell.push_back(-1);
            continue;
        }
        size_t index = static_cast<size_t>(found - columns.begin());
        if (seen[index]) {
            problem = "the header names the column " + name + " twice";
            return false;
        }
        seen[index] = true;
        placeOfCell.push_back(static_cast<int>(index));
    }
    for (size_t k = 0; k < columns.size(); ++k) {
        if (columns[k].required && !seen[k]) {
            problem = std::string("the header lacks the column ") + columns[k].name +
                      SeparatorHint(header);
            return false;
        }
    }
    return true;
}

// Puts a line's cells in the columns' order, converting UTF-8 to windows-1252.
bool PlaceCells(std::vector<std::string>& cells, const std::vector<int>& placeOfCell,
                std::span<const CsvColumn> columns, bool utf8, const std::string& fileName,
                CsvRecord& record, std::string& error) {
    // Sized by the columns and not by the line, so an optional column the header lacks is an empty
    // cell in the record.
    record.cells.resize(columns.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        int place = placeOfCell[k];
        // Skipped before any conversion, so a character without a windows-1252 form does no harm
        // in a column that is not read.
        if (place < 0) {
            continue;
        }
        std::string& cell = record.cells[static_cast<size_t>(place)];
        std::string character;
        if (!utf8 || IsAscii(cells[k])) {
            cell = std::move(cells[k]);
        } else if (!Utf8ToWindows1252(cells[k], cell, character)) {
            error = CsvFieldError(fileName, record.line, columns[static_cast<size_t>(place)].name,
                                  "the character \"" + character + "\" (" +
                                      CodePointName(character) + ") has no windows-1252 form");
            return false;
        }
    }
    return true;
}

// A table being read, line by line.
struct CsvReading {
    // A reference, as columns is a view: both belong to the caller of ReadCsvTable and must
    // outlive the reading.
    const std::string& fileName;
    std::span<const CsvColumn> columns;
    LineParser parser;
    std::vector<int> placeOfCell; // for each cell of a line, its column, or -1
    bool headerRead = false;
    CsvNotes notes;
};

// A line that is not blank: the header, or a record added to records.
bool ReadCsvLine(CsvReading& reading, std::string_view line, int lineNumber,
                 std::vector<CsvRecord>& records, std::string& error) {
    LineCells cells;
    std::string problem;
    if (!reading.parser.Parse(line, cells, problem)) {
        error = LineError(reading.fileName, lineNumber, problem);
        return false;
    }
    if (!reading.headerRead) {
        reading.headerRead = true;
        if (!ReadHeader(cells.cells, reading.columns, reading.placeOfCell, reading.notes,
                        problem)) {
            error = LineError(reading.fileName, lineNumber, problem);
            return false;
        }
        return true;
    }
    // PlaceCells indexes placeOfCell by cell number, so the counts must agree before it is called.
    // Ignored columns count too.
    if (cells.cells.size() != reading.placeOfCell.size()) {
        error = LineError(reading.fileName, lineNumber,
                          "the line has " + Counted(cells.cells.size(), "field") + ", the header " +
                              std::to_string(reading.placeOfCell.size()));
        return false;
    }
    CsvRecord record;
    record.line = lineNumber;
    if (!PlaceCells(cells.cells, reading.placeOfCell, reading.columns, reading.notes.fromUtf8,
                    reading.fileName, record, error)) {
        return false;
    }
    records.push_back(std::move(record));
    return true;
}

} // namespace

std::string CsvFieldError(const std::string& fileName, int line, const char* field,
                          const std::string& message) {
    return LineError(fileName, line, std::string("field ") + field + ": " + message);
}

bool ReadCsvTable(std::string_view text, const std::string& fileName,
                  std::span<const CsvColumn> columns, std::vector<CsvRecord>& records,
                  std::string& error, CsvNotes* notesOut) {
    // On failure records is left empty, never partly filled. A file with a header alone succeeds
    // with no records.
    records.clear();
    CsvReading reading{fileName, columns, {}, {}, false, {}};
    if (!DecideEncoding(text, fileName, reading.notes.fromUtf8, error)) {
        return false;
    }
    // Blank lines are counted, so the numbers in messages match the file. Cutting at newlines
    // before parsing also means a quoted cell cannot span lines; its quote is reported as left
    // open.
    for (int lineNumber = 1; !text.empty(); ++lineNumber) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Takes the carriage return of a CRLF ending off, so that it does not reach the parser.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!IsBlank(line) && !ReadCsvLine(reading, line, lineNumber, records, error)) {
            records.clear();
            return false;
        }
    }
    if (!reading.headerRead) {
        error = LineError(fileName, 1,
                          "the file is empty; it begins with a header line naming its columns");
        return false;
    }
    // The notes are optional and are handed over only on success; after a refusal the caller's
    // object is untouched.
    if (notesOut) {
        *notesOut = std::move(reading.notes);
    }
    return true;
}

CsvRefusal PartCsvRefusal(const std::string& fileName, const std::string& error) {
    CsvRefusal refusal{fileName, 0, "", error};
    std::string_view rest(error);
    if (!rest.starts_with(fileName + ": line ")) {
        return refusal;
    }
    rest.remove_prefix(fileName.size() + std::strlen(": line "));
    size_t digits = 0;
    int line = 0;
    // Nine digits at most keep line within an int. A longer number leaves a digit where ": " is
    // expected, and the error is returned whole.
    while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') {
        line = line * 10 + (rest[digits++] - '0');
    }
    if (digits == 0 || !rest.substr(digits).starts_with(": ")) {
        return refusal;
    }
    rest.remove_prefix(digits + 2);
    refusal.line = line;
    if (rest.starts_with("field ")) {
        size_t colon = rest.find(": ");
        // For "field zip5: too short" the colon is at 10, so the name is the 4 characters from 6.
        // Without a colon the length is 0, and the empty name leaves the text in the message.
        std::string_view name = rest.substr(6, colon == std::string_view::npos ? 0 : colon - 6);
        // A name with a space is taken as ordinary wording that happens to begin with "field ",
        // and stays in the message.
        if (!name.empty() && name.find(' ') == std::string_view::npos) {
            refusal.field = std::string(name);
            rest.remove_prefix(colon + 2);
        }
    }
    refusal.message = std::string(rest);
    return refusal;
}

} // namespace voxserver
