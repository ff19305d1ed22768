// The teacher's tool's CSV reader fed any text; and any field written by CsvField reads back
// as itself.
#include <cstdint>
#include <string>

#include "csv.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char separators[] = {0, ',', ';', '\t'};
    char sep = separators[data[0] % 4];
    size_t minFields = size_t(data[0] / 4 % 8);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    ktool::CsvText csv = ktool::ParseCsv(text, sep, minFields);
    for (const auto& r : csv.records)
        Check(r.row >= 1 && r.line >= 1, "rows and lines count from 1");

    // One field, quoted as it must be, then read back.
    std::string field(text);
    if (field.empty() || field.rfind("\xEF\xBB\xBF", 0) == 0) return 0;
    ktool::CsvText back = ktool::ParseCsv(ktool::CsvField(field), ',', 1);
    Check(back.errors.empty(), "a written field reads without errors");
    Check(back.records.size() == 1 && back.records[0].fields.size() == 1, "one field comes back");
    Check(back.records[0].fields[0] == field, "the field comes back unchanged");
    return 0;
}
