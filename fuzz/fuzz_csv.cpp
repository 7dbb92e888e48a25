// Feeds arbitrary bytes to the CSV reader and to the OPC UA CSV loader, then asks the
// loaded tree a few questions (addresses, full names, lookups) the way the host would.
// The first byte picks the separator: below 0x80 one of , ; TAB |, else any byte.
#include "CTagHandleOpcUa.h"
#include "CsvReader.h"
#include "OpcUaQuestions.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char kSeparators[] = {',', ';', '\t', '|'};
    const char separator = data[0] < 0x80 ? kSeparators[data[0] & 3] : char(data[0] & 0x7F);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t len = size - 1;

    internal::CsvReader reader;
    reader.SetSeparator(separator);
    if (!reader.Parse(text, len)) __builtin_trap();
    for (size_t r = 0; r < reader.GetRowCount(); ++r) {
        for (size_t c = 0; c < reader.GetColumnCount() && c < 16; ++c) {
            size_t n = 0;
            const char* cell = reader.GetCell(r, c, &n);
            // A cell is a terminated text of exactly n bytes without NUL inside.
            if (cell && (cell[n] != 0 || std::strlen(cell) != n)) __builtin_trap();
        }
    }
    if (reader.GetCell(reader.GetRowCount(), 0) || reader.GetCell(0, reader.GetColumnCount()))
        __builtin_trap();

    // Every data row is a tag below the three folders or counted in the load report. A
    // list loaded twice into one handle must not change its node count the second time,
    // nor what its report counts (rows that take over the first load's tags are in the
    // tree).
    CTagHandleOpcUa::SetMaxLoadNodes(50000);
    CTagHandleOpcUa handle;
    if (handle.LoadCsvBuffer(long(len), text, separator) != 1) return 0;
    unsigned once = handle.UpdateSize();
    const unsigned long long leftOut = handle.GetLoadReport().Total();
    const size_t dataRows = reader.GetRowCount() > 0 ? reader.GetRowCount() - 1 : 0;
    if (once < 3 || once - 3 + leftOut != dataRows) __builtin_trap();
    if (handle.LoadCsvBuffer(long(len), text, separator) != 1) __builtin_trap();
    if (handle.UpdateSize() != once) __builtin_trap();
    if (handle.GetLoadReport().Total() != leftOut) __builtin_trap();

    AskOpcUa(handle);
    return 0;
}
