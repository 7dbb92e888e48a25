/*
 * BuildTree turns text lines such as "A.B[1..4].C: Int addr=%MW0" or "Folder/" into CTagNode trees
 * inside a CTagHandle. It splits each path into components, reuses or creates folders along it,
 * and adds the last component as a typed tag or folder through AddTag. LastNamed resolves each
 * component among its siblings, and FindNode later uses the same lookup to fetch nodes by dotted
 * path. Widen converts the UTF-8 names to wide strings for both. Lines are handled in order; the
 * first bad line stops the build and leaves nodes from earlier lines in place.
 */
#include "TreeBuilder.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

// Forwards to SearchPath and ignores the final character argument.
CTagNode* TestHandle::Search(const wchar_t* text, int len, int setDims, wchar_t) {
    return SearchPath(text, len, setDims);
}

void TestHandle::SetMemSize(unsigned char kind) {
    m_LeafMask = kind;
}

namespace {
// elementSize times the element count gives a tag's Size when the line has no size option.
struct TypeRow {
    const char* name;
    const wchar_t* wide;
    unsigned elementSize;
};
// Indexed by base type code; codes 28, 30 and 31 have no name here.
const TypeRow Types[33] = {
    {"Bit", L"BIT", 1},           {"Bool", L"BOOL", 1},       {"Byte", L"BYTE", 1},
    {"Word", L"WORD", 2},         {"DWord", L"DWORD", 4},     {"LWord", L"LWORD", 8},
    {"SInt", L"SINT", 1},         {"USInt", L"USINT", 1},     {"Int", L"INT", 2},
    {"UInt", L"UINT", 2},         {"DInt", L"DINT", 4},       {"UDInt", L"UDINT", 4},
    {"LInt", L"LINT", 8},         {"ULInt", L"ULINT", 8},     {"Real", L"REAL", 4},
    {"LReal", L"LREAL", 8},       {"LTime", L"LTIME", 8},     {"Time", L"TIME", 4},
    {"TimeOfDay", L"TOD", 4},     {"Date", L"DATE", 4},       {"DateAndTime", L"DT", 4},
    {"LTOD", L"LTOD", 8},         {"LDT", L"LDT", 8},         {"String", L"STRING", 81},
    {"WString", L"WSTRING", 162}, {"Pointer", L"POINTER", 8}, {"TIMER", L"TIMER", 2},
    {"COUNTER", L"COUNTER", 2},   {nullptr, nullptr, 0},      {"Struct", L"STRUCT", 0},
    {nullptr, nullptr, 0},        {nullptr, nullptr, 0},      {"Unknown", L"?", 0},
};

// Strips only spaces and tabs; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Copies the text with its terminator into memory from FlatMemAlloc on the handle. If that
// allocation fails it returns null, and the field stays null.
const char* CopyText(CTagHandle& handle, const std::string& text) {
    char* copy = static_cast<char*>(CTagLib::FlatMemAlloc(handle.m_Mem, unsigned(text.size() + 1)));
    if (copy) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

struct Component {
    std::string name;
    int dims = 0;
    u16 lower[3] = {0, 0, 0};
    u16 upper[3] = {0, 0, 0};
};

// Accepts Name, Name[n] or Name[lo..hi,...]. "Axis[8]" gives bounds 0..7, and "M[1..4,0..3]" gives
// two dimensions with lower {1,0} and upper {4,3}. It fails on an empty name, text after ']', a
// fourth dimension, or a count outside 1..65536.
bool ParseComponent(const std::string& text, Component& c) {
    size_t open = text.find('[');
    c.name = Trim(text.substr(0, open));
    if (c.name.empty()) return false;
    if (open == std::string::npos) return true;
    size_t close = text.find(']', open);
    if (close == std::string::npos || Trim(text.substr(close + 1)) != "") return false;
    std::string list = text.substr(open + 1, close - open - 1);
    size_t pos = 0;
    // Using <= lets a trailing comma produce an empty range; strtol reads it as 0 and the count
    // check rejects it.
    while (pos <= list.size()) {
        if (c.dims == 3) return false;
        size_t comma = list.find(',', pos);
        std::string range = list.substr(pos, comma == std::string::npos ? comma : comma - pos);
        size_t dots = range.find("..");
        char* end = nullptr;
        if (dots == std::string::npos) {
            long n = strtol(range.c_str(), &end, 10);
            if (n < 1 || n > 65536) return false;
            c.lower[c.dims] = 0;
            c.upper[c.dims] = u16(n - 1);
        } else {
            long lo = strtol(range.substr(0, dots).c_str(), &end, 10);
            long hi = strtol(range.substr(dots + 2).c_str(), &end, 10);
            if (lo < 0 || hi < 0 || lo > 65535 || hi > 65535) return false;
            c.lower[c.dims] = u16(lo);
            c.upper[c.dims] = u16(hi);
        }
        ++c.dims;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

// Last child of parent (top level when null) named exactly name.
CTagNode* LastNamed(CTagHandle& handle, CTagNode* parent, const std::wstring& name) {
    // Keeps the last match rather than the first, so after a dup, later lines and FindNode resolve
    // to the same-named sibling that comes last in order.
    CTagNode* found = nullptr;
    for (CTagNode* n = parent ? parent->GetChild() : handle.GetRoot(); n; n = n->GetNext()) {
        const wchar_t* text = n->GetNameTextRef();
        if (text && name == text) found = n;
    }
    return found;
}

// Always returns false, so callers can return it directly; the message has the form "why: line".
bool Fail(std::string* error, const std::string& line, const char* why) {
    if (error) *error = std::string(why) + ": " + line;
    return false;
}
} // namespace

// Decodes UTF-8 one sequence at a time. For "é" (C3 A9) the lead gives 0x03 and the continuation
// 0x29, so cp = 3 << 6 | 0x29 = 0xE9. A bad lead byte, a sequence cut off by the end, or a bad
// continuation byte yields U+FFFD and advances one byte.
std::wstring Widen(const std::string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        // 110xxxxx, 1110xxxx and 11110xxx leads take 1, 2 or 3 continuation bytes; a lone
        // continuation byte or a higher lead is invalid.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // For multi-byte sequences all continuation bytes must lie before the end; the added 1
        // makes the check always pass for ASCII.
        if (extra < 0 || i + extra >= s.size() + (extra ? 0 : 1)) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        unsigned cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char t = s[i + k];
            ok = ok && (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        out += ok ? wchar_t(cp) : wchar_t(0xFFFD);
        i += ok ? extra + 1 : 1;
    }
    return out;
}

// Exact, case-sensitive match on the first column, e.g. "DInt" gives 10 but "DINT" gives -1; null
// rows are skipped.
int TypeCode(const std::string& name) {
    for (int i = 0; i < 33; ++i)
        if (Types[i].name && name == Types[i].name) return i;
    return -1;
}

// Codes 0..32 make a typed tag with a TagInfo record; anything else makes a folder with no record.
// Size is the size argument if given, else element size times element count, e.g. Int with
// [1..4,0..3] gives 2 × 16 = 32.
CTagNode* AddTag(CTagHandle& handle, CTagNode* parent, const std::wstring& name, int code, int dims,
                 const u16* lower, const u16* upper, unsigned extraMask, unsigned size,
                 CTagNode* after) {
    CTagHandle::TagInfo info{};
    const bool typed = code >= 0 && code <= 32;
    if (typed) {
        unsigned elements = 1;
        for (int i = 0; i < dims; ++i)
            elements *= unsigned(upper[i]) - unsigned(lower[i]) + 1;
        info.BaseType = static_cast<unsigned char>(code);
        info.Size = size ? size : Types[code].elementSize * elements;
        info.TypeText = Types[code].wide;
    }
    void* record = typed ? &info : nullptr;
    const int recordSize = typed ? int(sizeof(info)) : 0;
    const int hasDim = dims > 0 ? 1 : 0;
    CTagNode* node = nullptr;
    if (after) // appending from the list's last node spares the walk to its end
        node = after->AddNext(-1, name.c_str(), int(name.size()), hasDim, record, recordSize);
    else if (parent)
        node = parent->AddChild(-1, name.c_str(), int(name.size()), hasDim, record, recordSize);
    else if (handle.GetRoot())
        node = handle.GetRoot()->AddNext(-1, name.c_str(), int(name.size()), hasDim, record,
                                         recordSize);
    // Null when the add fails, or when there is no after, no parent and no root to attach to.
    // Without after or parent, the tag is added next to the root.
    if (!node) return nullptr;
    if (dims > 0) node->SetDimension(dims, lower, upper, lower);
    // Array flags are added to the default or folder mask, ARRAY1 for one dimension and ARRAYN for
    // two or three, and then the caller's extra bits.
    unsigned mask = typed ? CTagHandle::DefaultMask[code] : TAGMASK_CONTAINER;
    if (dims == 1)
        mask |= TAGMASK_ARRAY1;
    else if (dims > 1)
        mask |= TAGMASK_ARRAYN;
    node->SetMask(mask | extraMask, 0);
    return node;
}

bool BuildTree(CTagHandle& handle, const std::vector<std::string>& lines, std::string* error) {
    for (const std::string& raw : lines) {
        std::string line = raw, type, options;
        // Text after the first ':' is the type and its options. Without a colon, a '/' ends the
        // path and anything after it is options.
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string rest = Trim(line.substr(colon + 1));
            line = line.substr(0, colon);
            size_t space = rest.find_first_of(" \t");
            type = rest.substr(0, space);
            options = space == std::string::npos ? "" : rest.substr(space + 1);
        } else if (size_t slash = line.find('/'); slash != std::string::npos) {
            options = line.substr(slash + 1); // "Folder/ mask=0x4000"
            line = line.substr(0, slash + 1);
        }
        line = Trim(line);
        bool folder = type.empty();
        // A trailing '/' forces a folder even when a type was given, and the type is then ignored.
        if (!line.empty() && line.back() == '/') {
            folder = true;
            line.pop_back();
        }
        int code = folder ? -1 : TypeCode(type);
        // An unknown type fails before the tree is touched.
        if (!folder && code < 0) return Fail(error, raw, "unknown type");

        // Options: key=value pairs separated by spaces (values without spaces).
        std::string addr, comment;
        bool hasAddr = false, hasComment = false, dup = false;
        unsigned size = 0, offset = 0, extraMask = 0;
        size_t pos = 0;
        // Options are split on single spaces, and empty tokens from repeated spaces are skipped.
        // size, offset and mask are parsed with base 0, so a 0x prefix gives hex. dup takes no
        // value.
        while (pos < options.size()) {
            size_t end = options.find(' ', pos);
            std::string opt = options.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? options.size() : end + 1;
            if (opt.empty()) continue;
            size_t eq = opt.find('=');
            std::string key = opt.substr(0, eq),
                        value = eq == std::string::npos ? "" : opt.substr(eq + 1);
            if (key == "dup")
                dup = true;
            else if (key == "addr")
                addr = value, hasAddr = true;
            else if (key == "comment")
                comment = value, hasComment = true;
            else if (key == "size")
                size = unsigned(strtoul(value.c_str(), nullptr, 0));
            else if (key == "offset")
                offset = unsigned(strtoul(value.c_str(), nullptr, 0));
            else if (key == "mask")
                extraMask = unsigned(strtoul(value.c_str(), nullptr, 0));
            else
                return Fail(error, raw, "unknown option");
        }

        // Walk the path, creating missing folders.
        std::vector<std::string> parts;
        // "A.B[1..2].C" splits into "A", "B[1..2]" and "C": the first '.' found lies after '[', so
        // the search resumes after ']'.
        for (size_t p = 0;;) {
            size_t dot = line.find('.', p);
            // A '.' inside brackets belongs to a range.
            size_t open = line.find('[', p);
            if (open != std::string::npos && dot != std::string::npos && open < dot) {
                size_t close = line.find(']', open);
                dot = close == std::string::npos ? std::string::npos : line.find('.', close);
            }
            parts.push_back(line.substr(p, dot == std::string::npos ? dot : dot - p));
            if (dot == std::string::npos) break;
            p = dot + 1;
        }
        CTagNode* parent = nullptr;
        for (size_t i = 0; i < parts.size(); ++i) {
            Component c;
            if (!ParseComponent(parts[i], c)) return Fail(error, raw, "bad path");
            const std::wstring name = Widen(c.name);
            const bool last = i + 1 == parts.size();
            // dup applies only to the last component; intermediate components always reuse an
            // existing sibling of the same name.
            CTagNode* node = (last && dup) ? nullptr : LastNamed(handle, parent, name);
            if (!node) {
                // Intermediate components become folders; they keep any dimensions written in the
                // path but get no size or extra mask.
                node = AddTag(handle, parent, name, last ? code : -1, c.dims, c.lower, c.upper,
                              last ? extraMask : 0, last ? size : 0);
                if (!node) return Fail(error, raw, "node not added");
                // Only typed tags get offset, address and comment; an address or comment option on
                // a folder line is dropped.
                if (last && code >= 0) {
                    auto* info = CTagHandle::GetTagInfo(node);
                    info->Offset = offset;
                    if (hasAddr) info->AddrText = CopyText(handle, addr);
                    if (hasComment) info->Comment = CopyText(handle, comment);
                }
            } else if (last) {
                return Fail(error, raw, "node exists (use dup)");
            }
            parent = node;
        }
    }
    return true;
}

// Splits on every '.' with no bracket handling and matches bare names, so a node created from
// "A.B[1..2].C" is found as "A.B.C". Returns null at the first missing component.
CTagNode* FindNode(CTagHandle& handle, const std::string& path) {
    CTagNode* node = nullptr;
    size_t p = 0;
    for (;;) {
        size_t dot = path.find('.', p);
        node = LastNamed(handle, node,
                         Widen(path.substr(p, dot == std::string::npos ? dot : dot - p)));
        if (!node || dot == std::string::npos) return node;
        p = dot + 1;
    }
}

} // namespace testsupport
