#include "base/csv_table.h"

#include <csv.h>

#include <algorithm>

namespace voxserver {
namespace {

// What libcsv's callbacks fill for one physical line.
struct LineCells {
    std::vector<std::string> cells;
    int records = 0;
    bool hasNul = false;
};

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
    LineParser() { ready_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0; }
    ~LineParser() {
        if (ready_) {
            csv_free(&parser_);
        }
    }
    LineParser(const LineParser&) = delete;
    LineParser& operator=(const LineParser&) = delete;

    // Splits one line into its cells; false with problem set when it is not one CSV record.
    bool Parse(std::string_view line, LineCells& out, std::string& problem) {
        out = {};
        if (!ready_) {
            problem = "the CSV parser cannot start";
            return false;
        }
        size_t used = csv_parse(&parser_, line.data(), line.size(), OnCell, OnRecordEnd, &out);
        bool parsed = used == line.size();
        int finished = csv_fini(&parser_, OnCell, OnRecordEnd, &out);
        if (!parsed || finished != 0) {
            problem = "the quoting is broken (a quote inside an unquoted cell, text after a "
                      "closing quote, or a quote left open)";
            return false;
        }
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

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

std::string CsvFieldError(const std::string& fileName, int line, const char* field,
                          const std::string& message) {
    return LineError(fileName, line, std::string("field ") + field + ": " + message);
}

bool ReadCsvTable(std::string_view text, const std::string& fileName,
                  std::span<const CsvColumn> columns, std::vector<CsvRecord>& records,
                  std::string& error) {
    records.clear();
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    LineParser parser;
    std::vector<int> placeOfCell; // for each cell of a line, its column, or -1
    bool headerRead = false;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) {
        error = LineError(fileName, lineNumber, message);
        records.clear();
        return false;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (IsBlank(line)) {
            continue;
        }
        LineCells cells;
        std::string problem;
        if (!parser.Parse(line, cells, problem)) {
            return fail(problem);
        }
        if (!headerRead) {
            headerRead = true;
            std::vector<bool> seen(columns.size(), false);
            for (const std::string& name : cells.cells) {
                auto found = std::find_if(columns.begin(), columns.end(),
                                          [&](const CsvColumn& c) { return name == c.name; });
                if (found == columns.end()) {
                    return fail("the header names an unknown column \"" + name + "\"");
                }
                size_t index = static_cast<size_t>(found - columns.begin());
                if (seen[index]) {
                    return fail("the header names the column " + name + " twice");
                }
                seen[index] = true;
                placeOfCell.push_back(static_cast<int>(index));
            }
            for (size_t k = 0; k < columns.size(); ++k) {
                if (columns[k].required && !seen[k]) {
                    return fail(std::string("the header lacks the column ") + columns[k].name);
                }
            }
            continue;
        }
        if (cells.cells.size() != placeOfCell.size()) {
            return fail("the line has " + std::to_string(cells.cells.size()) +
                        " fields, the header " + std::to_string(placeOfCell.size()));
        }
        CsvRecord record;
        record.line = lineNumber;
        record.cells.resize(columns.size());
        for (size_t k = 0; k < cells.cells.size(); ++k) {
            record.cells[static_cast<size_t>(placeOfCell[k])] = std::move(cells.cells[k]);
        }
        records.push_back(std::move(record));
    }
    if (!headerRead) {
        lineNumber = 1;
        return fail("the file is empty; it begins with a header line naming its columns");
    }
    return true;
}

} // namespace voxserver
