/*
 * Fills the tag-table list from symbol files in the tag-sharing folder and answers the host's
 * address and size questions about shared tags. TagSharingSymboImport clears the list through the
 * registry and loads one document for each acceptable name. TryGetAddress and TryGetMemLen both
 * find the tag with KezTagLookupTagName, so they see only documents already in that list.
 * TryGetAddress then resolves the node's address and shifts it by the node's byte and bit offsets,
 * using two functions found in the document's address library.
 */
#include "TagSharing.h"

#include "CodePage.h"
#include "DocumentRegistry.h"
#include "FileSystem.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

namespace {

const wchar_t kDefaultFolder[] = L"/var/lib/Morvane/KEZStudio/TagSharing/";

// Stored with its trailing '/' already added, so readers use it as it is.
std::wstring g_Folder; // set through SetTagSharingFolder; empty: not set

std::wstring WithSeparator(std::wstring folder) {
    // An empty folder stays empty, which keeps an empty setting meaning "not set"; "a/b" becomes
    // "a/b/".
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder;
}

// 8-bit text in the code page to wide; false when it does not convert.
bool ToWide(int codePage, const std::string& text, std::wstring* out) {
    try {
        // The buffer gets one wide unit per input byte, and that is the room passed to the
        // conversion; a negative count means failure.
        std::wstring wide(text.size(), L'\0');
        long n = CodePage::ToWide(codePage, text.data(), text.size(), &wide[0], wide.size());
        if (n < 0) return false;
        wide.resize(size_t(n));
        *out = std::move(wide);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Room of the address library's result buffer, without the terminator.
const int kResultRoom = 256;

// Shifts "1@<address>" with the library; the part after the answer's first "@", or false
// when the answer holds none.
bool Shift(GetOffsetAddrFn shift, const std::string& address, int kind, int amount,
           std::string* out) {
    // Qualifies the address with station 1: "D100" is sent as "1@D100". The result is zeroed and
    // its last byte forced to 0, so strchr stops inside the buffer even when the library fills all
    // 256 characters.
    std::string request = "1@" + address;
    char result[kResultRoom + 1];
    std::memset(result, 0, sizeof result);
    shift(&request[0], kind, amount, 1, result);
    result[kResultRoom] = '\0';
    const char* at = std::strchr(result, '@');
    if (!at) return false;
    out->assign(at + 1);
    return true;
}

} // namespace

std::wstring GetTagSharingFolder() {
    if (!g_Folder.empty()) return g_Folder;
    const char* env = std::getenv("TAGSYMBOLS_TAGSHARING_DIR");
    std::wstring folder;
    // An environment value that does not convert from UTF-8 falls back to the default instead of
    // failing.
    if (env && *env && ToWide(CodePage::Utf8, env, &folder)) return WithSeparator(folder);
    return kDefaultFolder;
}

bool IsTagSharingName(const std::string& name) {
    // The character set is built with length 3 so that its NUL belongs to it. ".." is refused
    // anywhere in the name, so "a..b" is refused as well.
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos && name != ".";
}

extern "C" {

void SetTagSharingFolder(const wchar_t* folder) {
    g_Folder = folder ? WithSeparator(folder) : std::wstring();
}

int TagSharingSymboImport(std::vector<std::string> names, std::wstring garbageDir) {
    // The early return comes before the clear. Past it, every listed document is destroyed even if
    // no name loads.
    if (names.empty()) return 1;
    KezTagClearAll();
    const std::wstring folder = GetTagSharingFolder();
    for (const std::string& name : names) {
        std::wstring wide;
        if (!IsTagSharingName(name) || !ToWide(CodePage::Ansi, name, &wide)) continue;
        CodesysDocument* doc = new (std::nothrow) CodesysDocument;
        if (!doc) continue;
        try {
            // Only a result of exactly 1 lists the document. Any other result, or a bad_alloc
            // thrown during loading, deletes it.
            if (doc->LoadFile(folder + wide + L".xml", garbageDir, 1) == 1) {
                GetKEZTagDocList()->push_back(doc);
                continue;
            }
        } catch (const std::bad_alloc&) {
        }
        delete doc;
    }
    return 1;
}

int TryGetAddress(std::string name, char* out, int outSize) {
    if (!out || outSize < 1) return 0;
    CodesysDocument* doc = nullptr;
    int bit = -1;
    unsigned char exact = 1;
    CTagNode* node = KezTagLookupTagName(name, &doc, &bit, &exact);
    if (!node || !doc) return 0;
    char work[kResultRoom + 1];
    CTagDefinition::OffsetInfo offset = {0, 0};
    // Both offsets start at 0 in case ResolveAddress leaves them as they are.
    const char* resolved = doc->ResolveAddress(node, work, kResultRoom, nullptr, &offset);
    if (!resolved) return 0;
    std::string address = resolved;
    unsigned char bits = static_cast<unsigned char>(offset.BitOffset);
    const int bytes = offset.ByteOffset;

    // Both functions are found before either is called (a null library names the
    // program itself).
    void* library = doc->m_AddressLibrary ? doc->m_AddressLibrary : RTLD_DEFAULT;
    auto shift = reinterpret_cast<GetOffsetAddrFn>(dlsym(library, "GetOffsetAddr"));
    auto bitArea = reinterpret_cast<CheckPLCValueRangeFn>(dlsym(library, "CheckPLCValueRange"));
    if (!shift || !bitArea) return 0;

    if (bit > 0) bits = static_cast<unsigned char>(bits + bit);
    const int baseType = doc->GetBaseType(node);
    const bool bitTag = baseType == TAG_BIT || baseType == TAG_BOOL;
    int amount = 0;
    bool shiftBits = true;
    // The leading ASCII letters are the area: in "D100" the area is "D" and the rest is "100".
    size_t letters = 0;
    while (letters < address.size() && ((address[letters] >= 'a' && address[letters] <= 'z') ||
                                        (address[letters] >= 'A' && address[letters] <= 'Z')))
        ++letters;
    // Worked example: 3 bits and 2 bytes give an amount of 3 + 16 = 19 bits.
    if (bitTag && bitArea(address.substr(0, letters).c_str(), address.c_str() + letters, 0)) {
        // A bit-addressed area takes the whole offset in bits.
        amount = int(bits) + 8 * bytes;
    } else {
        // Worked example: with 2 bits and 3 bytes, b becomes 10. An even byte count is shifted in
        // words (4 bytes become kind 1, amount 2), and an odd one in bytes (3 bytes become kind 4,
        // amount 3).
        int b = bits;
        if (b > 0 && bytes % 2 != 0) b += 8;
        if (bytes != 0) {
            const bool odd = bytes % 2 != 0;
            if (!Shift(shift, address, odd ? 4 : 1, odd ? bytes : bytes / 2, &address)) return 0;
        }
        // A non-bit tag with no bit offset and no bit reference keeps the byte-shifted address.
        // Otherwise ".0" is added when there is no '.', and the bits are shifted with kind 0.
        if (!bitTag && b <= 0 && bit < 0)
            shiftBits = false;
        else {
            if (address.find('.') == std::string::npos) address += ".0";
            amount = b;
        }
    }
    if (shiftBits && !Shift(shift, address, 0, amount, &address)) return 0;

    // A cut address would name another register: an address that does not fit fails.
    if (address.size() > size_t(outSize - 1)) return 0;
    // Zero-filling all outSize bytes before the copy leaves the address terminated.
    std::memset(out, 0, size_t(outSize));
    std::memcpy(out, address.data(), address.size());
    return 1;
}

int TryGetMemLen(std::string name, int& len) {
    CodesysDocument* doc = nullptr;
    int bit = -1;
    unsigned char exact = 1;
    CTagNode* node = KezTagLookupTagName(name, &doc, &bit, &exact);
    if (!node || !doc) return 0;
    // A bit reference counts 0 units, whatever the node's type is.
    if (bit >= 0) {
        len = 0;
        return 1;
    }
    switch (doc->GetBaseType(node)) {
    case TAG_BIT:
    case TAG_BOOL:
        len = 0;
        break;
    case TAG_TIMER:
    case TAG_COUNTER:
        len = 100;
        break;
    default:
        len = 1;
        break;
    }
    return 1;
}

} // extern "C"
