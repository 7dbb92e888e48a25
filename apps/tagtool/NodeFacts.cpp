/*
 * Fills a NodeFacts from a tag node through CTagHandle's accessors and writes it out as JSON. Read
 * gathers the fixed facts, then calls ReadPlace for the parts that depend on current subscripts.
 * ReadPlace in turn calls ReadAddress, so after subscripts change a caller can refresh through
 * ReadPlace alone. ReadPlace relies on the dimCount that Read set, so Read must run first on a
 * node. Wide or code-page texts from the handle are stored as UTF-8, and at most three array
 * dimensions are kept.
 */
#include "NodeFacts.h"

#include "CTagHandle.h"
#include "JsonWriter.h"
#include "Utf8Text.h"

namespace {

// The room, in characters, that the handle may write into each text buffer; every buffer has one
// more slot.
const int kTextRoom = 1024;

} // namespace

const char* NodeFacts::BaseTypeName(int code) {
    // Indexed by base type code: 0 is "Bit", 31 "None" (the default baseType) and 32 "Unknown".
    static const char* const names[] = {
        "Bit",   "Bool",      "Byte",        "Word",    "DWord",     "LWord", "SInt",
        "USInt", "Int",       "UInt",        "DInt",    "UDInt",     "LInt",  "ULInt",
        "Real",  "LReal",     "LTime",       "Time",    "TimeOfDay", "Date",  "DateAndTime",
        "LTOD",  "LDT",       "String",      "WString", "Pointer",   "TIMER", "COUNTER",
        "Array", "Structure", "Placeholder", "None",    "Unknown"};
    // Negative codes and codes past 32 give "?".
    return code >= 0 && code < static_cast<int>(sizeof names / sizeof names[0]) ? names[code] : "?";
}

NodeFacts NodeFacts::Of(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress) {
    NodeFacts f;
    f.Read(handle, node, withPath, withAddress);
    return f;
}

void NodeFacts::Read(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress) {
    wchar_t wbuf[kTextRoom + 1];
    Utf8Text::AssignWide(name, handle.GetNameText(node, 0, nullptr, wbuf, kTextRoom));
    level = CTagHandle::GetLevel(node);
    hasChildren = CTagHandle::GetChild(node) != nullptr;
    mask = node->GetMask();
    const CTagHandle::TagInfo* info = CTagHandle::GetTagInfo(node);
    // A node without a TagInfo record keeps recordSize 0, gets no source or runtime address, and
    // has its type written as null.
    hasRecord = info != nullptr;
    baseType = CTagHandle::GetBaseType(node);
    Utf8Text::AssignWide(typeText, handle.GetTypeText(node));
    typeIndex = handle.GetTypeIndex(node);
    nodeSize = CTagHandle::GetNodeSize(node);
    recordSize = info ? info->Size : 0;
    offset = CTagHandle::GetNodeOffset(node);
    bitRange = CTagHandle::GetBitRange(node);

    // Zeroed so that slots the handle does not fill read as 0.
    u16 idx[3] = {0, 0, 0}, up[3] = {0, 0, 0}, low[3] = {0, 0, 0};
    const int dims = CTagHandle::GetDimension(node, idx, up, low);
    // Clamps the count to 0..3. A negative result gives 0, and more than three dimensions keeps
    // only the first three.
    dimCount = dims > 0 ? (dims > 3 ? 3 : dims) : 0;
    for (int i = 0; i < 3; ++i) {
        lower[i] = i < dimCount ? low[i] : 0;
        upper[i] = i < dimCount ? up[i] : 0;
    }

    const char* commentText = handle.GetCommentTextM(node);
    // hasComment separates a node with no comment from one whose comment is empty.
    hasComment = commentText != nullptr;
    Utf8Text::AssignCodePage(comment, commentText, handle.m_CodePage);
    const char* source = withAddress && hasRecord ? handle.GetAddrTextM(node) : nullptr;
    hasSourceAddress = source != nullptr;
    Utf8Text::AssignCodePage(sourceAddress, source, handle.m_CodePage);
    // Without withPath, ReadPlace leaves path untouched. Clearing it here keeps a reused object
    // from showing the previous node's path.
    if (!withPath) path.clear();
    ReadPlace(handle, node, withPath, withAddress);
}

void NodeFacts::ReadPlace(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress) {
    if (withPath) {
        wchar_t wbuf[kTextRoom + 1];
        Utf8Text::AssignWide(path, handle.GetResolvedText(node, 1, nullptr, wbuf, kTextRoom, 0, 0));
    }
    u16 idx[3] = {0, 0, 0};
    // Only subscripts are wanted, so the bounds pointers are null. With no dimensions the call is
    // skipped and all three stay 0.
    if (dimCount > 0) CTagHandle::GetDimension(node, idx, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        index[i] = i < dimCount ? idx[i] : 0;
    if (withAddress) ReadAddress(handle, node);
}

void NodeFacts::ReadAddress(CTagHandle& handle, CTagNode* node) {
    // Reset first, so a node that fails to resolve keeps no address from the previous read.
    hasAddress = false;
    address.clear();
    byteOffset = bitOffset = 0;
    if (hasRecord) {
        char abuf[kTextRoom + 1];
        int len = 0;
        CTagDefinition::OffsetInfo info = {0, 0};
        if (const char* text = handle.ResolveAddress(node, abuf, kTextRoom, &len, &info)) {
            hasAddress = true;
            Utf8Text::AssignCodePage(address, text, handle.m_CodePage);
            byteOffset = info.ByteOffset;
            // Only the low eight bits of the bit offset are kept.
            bitOffset = info.BitOffset & 0xFF;
        }
    }
}

std::string NodeFacts::AddressWithOffsets() const {
    if (!hasAddress) return "";
    std::string text = address;
    // Offsets of 0 are left out. Address "X" with byteOffset 4 and bitOffset 3 gives "X+4.3"; with
    // bitOffset 0 it gives "X+4".
    if (byteOffset != 0) text += "+" + std::to_string(byteOffset);
    if (bitOffset != 0) text += "." + std::to_string(bitOffset);
    return text;
}

void NodeFacts::WriteJson(JsonWriter& json, bool withDirectOffsets) const {
    json.Key("name").String(name);
    // path is omitted when empty, as after a read without withPath.
    if (!path.empty()) json.Key("path").String(path);
    json.Key("level").Number(level);
    json.Key("baseType").Number(baseType);
    json.Key("baseTypeName").String(BaseTypeName(baseType));
    if (hasRecord)
        json.Key("type").String(typeText);
    else
        json.Key("type").Null();
    json.Key("typeIndex").Number(typeIndex);
    json.Key("size").Number(static_cast<long long>(nodeSize));
    json.Key("recordSize").Number(static_cast<long long>(recordSize));
    json.Key("offset").Number(static_cast<long long>(offset));
    json.Key("bitRange").Number(bitRange);
    json.Key("mask").Number(static_cast<long long>(mask));
    json.Key("hasChildren").Bool(hasChildren);
    json.Key("bounds").BeginArray();
    // Each dimension becomes a [lower, upper] pair inside the bounds array.
    for (int i = 0; i < dimCount; ++i)
        json.BeginArray().Number(lower[i]).Number(upper[i]).EndArray();
    json.EndArray();
    json.Key("subscripts").BeginArray();
    for (int i = 0; i < dimCount; ++i)
        json.Number(index[i]);
    json.EndArray();
    if (hasComment)
        json.Key("comment").String(comment);
    else
        json.Key("comment").Null();
    if (hasAddress)
        json.Key("address").String(address);
    else
        json.Key("address").Null();
    if (hasSourceAddress)
        json.Key("sourceAddress").String(sourceAddress);
    else
        json.Key("sourceAddress").Null();
    // The direct offsets appear only when asked for and when an address was resolved.
    if (withDirectOffsets && hasAddress) {
        json.Key("byteOffset").Number(byteOffset);
        json.Key("bitOffset").Number(bitOffset);
    }
}
