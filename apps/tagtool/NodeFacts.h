#pragma once

#include <string>

class CTagHandle;
class CTagNode;
class JsonWriter;

// What the tool reports about one tag node, gathered from the handle's accessors; texts
// are UTF-8.
class NodeFacts {
public:
    // Facts of node (not null) in handle; withPath also fills path, withAddress the
    // runtime address (both walk up the tree).
    static NodeFacts Of(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress);
    // The same facts into this object, reusing its storage.
    void Read(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress);
    // Refreshes what depends on the current subscripts of node and its ancestors: path
    // (withPath), subscripts, and the runtime address with its offsets (withAddress).
    void ReadPlace(CTagHandle& handle, CTagNode* node, bool withPath, bool withAddress);
    // Refreshes the runtime address and its offsets only.
    void ReadAddress(CTagHandle& handle, CTagNode* node);
    // Name of a base type code ("Int", "Array", ...); "?" beyond the known codes.
    static const char* BaseTypeName(int code);
    // Address with its offsets as one text: base, "+byte" when not 0, ".bit" when not 0.
    std::string AddressWithOffsets() const;
    // Writes the facts as members of the current JSON object.
    void WriteJson(JsonWriter& json, bool withDirectOffsets) const;

    std::string name;
    std::string path; // full name with subscripts
    int level = 0;
    bool hasRecord = false;
    int baseType = 31;
    std::string typeText;
    int typeIndex = 0;
    unsigned nodeSize = 0;   // one element's size
    unsigned recordSize = 0; // the whole node
    unsigned offset = 0;     // byte offset in the parent
    int bitRange = 0;
    unsigned mask = 0;
    bool hasChildren = false;
    int dimCount = 0;
    unsigned lower[3] = {0, 0, 0};
    unsigned upper[3] = {0, 0, 0};
    unsigned index[3] = {0, 0, 0};
    bool hasComment = false;
    std::string comment;
    bool hasAddress = false;
    std::string address; // runtime address (ResolveAddress)
    bool hasSourceAddress = false;
    std::string sourceAddress; // the address text the source gave the node
    int byteOffset = 0;
    int bitOffset = 0;
};
