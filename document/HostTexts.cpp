/*
 * Holds the module's English texts as a constant table of (message, number, text) rows, and
 * HostText answers by a linear search for the first matching row. A compile-time check walks every
 * number from TEXT_NAME to TEXT_NO_SYMBOL_FILE under UM_GET_TEXT, and from TEXTEX_ADDRESS to
 * TEXTEX_UNKNOWN under UM_GET_TEXT_EX. It stops the build unless each number has exactly one row
 * with a non-empty text, so a new number inside those ranges needs its row here.
 */
#include "HostTexts.h"

#include "CHostWindow.h"

namespace {

struct Row {
    unsigned Message;
    int Number;
    const wchar_t* Text;
};

constexpr Row kTexts[] = {
    {UM_GET_TEXT, TEXT_NAME, L"Name"},
    {UM_GET_TEXT, TEXT_TYPE, L"Type"},
    {UM_GET_TEXT, TEXT_LOADING, L"Loading symbols..."},
    {UM_GET_TEXT, TEXT_CLEARING, L"Clearing symbols..."},
    {UM_GET_TEXT, TEXT_LOAD_FAILED, L"The symbol file could not be loaded."},
    {UM_GET_TEXT, TEXT_NO_SHARING_FOLDER, L"The tag-sharing folder does not exist."},
    {UM_GET_TEXT, TEXT_NO_ARCHIVE, L"The project's tag archive (.tgs) is missing."},
    {UM_GET_TEXT, TEXT_NO_INDEX,
     L"The project's tag index is missing, unreadable or lists no usable device."},
    {UM_GET_TEXT, TEXT_SELECT_DEVICE, L"Select a device."},
    {UM_GET_TEXT, TEXT_INDEX_VERSION,
     L"The project's tag index has another version. Load it anyway?"},
    {UM_GET_TEXT, TEXT_NO_SYMBOL_FILE, L"The selected device has no symbol file."},
    {UM_GET_TEXT_EX, TEXTEX_ADDRESS, L"Address"},
    {UM_GET_TEXT_EX, TEXTEX_COMMENT, L"Comment"},
    {UM_GET_TEXT_EX, TEXTEX_START_TOOL, L"KEZDesigner is not running. Start it now?"},
    {UM_GET_TEXT_EX, TEXTEX_SYNC_ON, L"Switch automatic synchronisation on?"},
    {UM_GET_TEXT_EX, TEXTEX_SYNC_OFF, L"Switch automatic synchronisation off?"},
    {UM_GET_TEXT_EX, TEXTEX_TOOL_NOT_RUNNING,
     L"KEZDesigner is not running: automatic synchronisation stays off."},
    {UM_GET_TEXT_EX, TEXTEX_REMOVE_ALL, L"Remove every tag table?"},
    {UM_GET_TEXT_EX, TEXTEX_REMOVE_TABLE, L"Remove the selected tag table?"},
    {UM_GET_TEXT_EX, TEXTEX_IN_SYNC, L"In sync"},
    {UM_GET_TEXT_EX, TEXTEX_CHANGED, L"Changed"},
    {UM_GET_TEXT_EX, TEXTEX_UNKNOWN, L"Unknown"},
};

// Counts the rows for the pair whose text is non-null and non-empty. A row with an empty text
// counts 0 and a duplicated pair counts 2, and either one fails the check.
constexpr int Count(unsigned message, int number) {
    int n = 0;
    for (const Row& row : kTexts)
        n += row.Message == message && row.Number == number && row.Text && row.Text[0];
    return n;
}

// The loops take each message's numbers to be consecutive. A gap inside a range fails the build,
// and a number placed after TEXT_NO_SYMBOL_FILE or TEXTEX_UNKNOWN is not checked at all.
constexpr bool EveryNumberOnce() {
    for (int n = TEXT_NAME; n <= TEXT_NO_SYMBOL_FILE; ++n)
        if (Count(UM_GET_TEXT, n) != 1) return false;
    for (int n = TEXTEX_ADDRESS; n <= TEXTEX_UNKNOWN; ++n)
        if (Count(UM_GET_TEXT_EX, n) != 1) return false;
    return true;
}
static_assert(EveryNumberOnce(), "every text number the module asks for has one English text");

} // namespace

// For checked numbers the compile-time check leaves exactly one matching row, so the first match
// is the only one.
std::wstring HostText(unsigned message, int number) {
    for (const Row& row : kTexts)
        if (row.Message == message && row.Number == number) return row.Text;
    return std::wstring();
}
