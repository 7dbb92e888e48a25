#pragma once

// A concrete tag handle and a builder that fills it from short text lines, for tests and
// benchmarks.
//
// Line syntax (one node per line; later lines may extend the paths of earlier ones):
//
//     path [":" Type] [option ...]
//
//   path     components separated by '.'; each is a name with an optional subscript
//            list "[lo..hi]" or "[lo..hi,lo..hi]" (up to 3 ranges; "[n]" means 0..n-1).
//            Names are UTF-8; spaces around names are trimmed.
//            A trailing '/' makes the last component a folder (no record, mask 0x8000).
//   Type     a base type name as in TagBaseType without the prefix, spelled Bit, Bool,
//            Byte, Word, DWord, LWord, SInt, USInt, Int, UInt, DInt, UDInt, LInt, ULInt,
//            Real, LReal, LTime, Time, TimeOfDay, Date, DateAndTime, LTOD, LDT, String,
//            WString, Pointer, TIMER, COUNTER, or Struct (code 29), Unknown (32).
//            Without a type the last component is a folder, as with '/'.
//   options  addr=TEXT       the record's AddrText
//            comment=TEXT    the record's Comment
//            size=N          the record's Size (default: element size x element count)
//            offset=N        the record's Offset (default 0)
//            mask=0xHEX      bits OR-ed into the node mask
//            dup             add the last component even when a sibling has its name
//
// Each component of a path is looked up among the existing children by exact name;
// with several, the last one is taken (so lines after a "dup" line extend the new
// node). Missing intermediate components become folders. A typed node gets a TagInfo
// copy (TypeText = the type name) and the mask DefaultMask[code], plus 0x1000 for one
// dimension or 0x2000 for more. Subscript lists set Lower, Upper and Index = Lower.
//
//     testsupport::TestHandle h;
//     BuildTree(h, {"Main/", "Main.Motor : Int", "Main.a[0..9] : DInt",
//                   "Main.s.x : Bool addr=%IX0.0"});
//     h.UpdateSize(); // BuildTree leaves that to the caller

#include "CTagHandle.h"

#include <string>
#include <vector>

namespace testsupport {

// Handle whose Search is the sources' one and whose SetMemSize sets m_LeafMask to kind.
class TestHandle : public CTagHandle {
public:
    CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) override;
    void SetMemSize(unsigned char kind) override;
    using CTagHandle::Search;
};

// Base type code for a type name of the syntax above, or -1.
int TypeCode(const std::string& name);

// Adds one node (always new) as the last child of parent, or at the top level when
// parent is null, with a record when code >= 0 (a folder otherwise) and dims subscript
// ranges lower..upper. size 0 means element size x element count. With after (the
// last node of a sibling list) the node is appended behind it instead, in O(1); parent
// is then not used. Null on failure.
CTagNode* AddTag(CTagHandle& handle, CTagNode* parent, const std::wstring& name, int code,
                 int dims = 0, const u16* lower = nullptr, const u16* upper = nullptr,
                 unsigned extraMask = 0, unsigned size = 0, CTagNode* after = nullptr);

// Adds the lines to the tree; false (with a message in error) at the first line that
// does not parse or cannot be added.
bool BuildTree(CTagHandle& handle, const std::vector<std::string>& lines,
               std::string* error = nullptr);

// Node at a '.'-separated path of exact names (no subscripts; last of equal names), or
// null.
CTagNode* FindNode(CTagHandle& handle, const std::string& path);

// UTF-8 to wide text (invalid bytes become U+FFFD).
std::wstring Widen(const std::string& utf8);

} // namespace testsupport
