#pragma once

#include "CTagHandle.h"

#include <string>
#include <unordered_map>
#include <vector>

class TiXmlDocument;

namespace internal {
class OpcUaLoad;
class XmlDocument;
} // namespace internal
namespace pugi {
struct xml_node_struct;
}

// Tag source for the variables an OPC UA server offers, loaded from a NodeSet XML file
// or from a CSV tag list. The tree is Root, Objects and below it the objects and
// variables; each OPC UA node carries a TagInfo whose AddrText is its NodeId text, which
// ResolveAddress turns into the runtime form "ns:letter:identifier".
// Loads add to what earlier loads built (Clear first for a fresh tree). A failed load
// leaves the handle as it was. Failures are 0 or null; nothing throws.
class TAGSYMBOLS_EXPORT CTagHandleOpcUa : public CTagHandle {
public:
    // The keyword texts of both formats, in fixed order (71 entries).
    struct Symbol_ {
        const char* Text[71];
        const char* operator[](int i) const { return Text[i]; }
    };
    static const Symbol_ Symbol;

    // One derived data type or alias: its base type code (32 when unknown), name and the
    // NodeId it stands for. The texts are heap copies owned by the record.
    struct AliasInfo_ {
        unsigned char Code;
        char* Name;
        char* NodeId;
        const wchar_t* WideName; // entry of m_TypeNames for this record, set after each load
    };

    // One UAObject or UAVariable of the load in progress. The texts point into the parsed
    // document; its children are kept by the load (references from either end).
    struct UaNode_ {
        const char* ParentId;           // its last inverse hierarchical reference, or null
        const char* NodeId;             // never null
        const char* DisplayName;        // null when the node has none
        AliasInfo_* DataType;           // null for objects; BaseDataType for an untyped variable
        unsigned char DimCount;         // 1 when the variable has a dimension, else 0
        u16 Dimension;                  // element count of that dimension
        unsigned char ArrExp;           // array expansion: 1 array, 2 its element, 0 none
        bool Variable;                  // a UAVariable (else a UAObject)
        unsigned char Cause;            // why the node is not in the tree, 0 while it may be
        unsigned Placed;                // tree nodes that hold its record now
        pugi::xml_node_struct* Element; // its element in the parsed document
    };

    // A data type of the files loaded so far: its supertype's NodeId and its DisplayName
    // (either may be empty).
    struct DataType_ {
        std::string SuperType;
        std::string Name;
    };

    // What a loader hands to AddUaNode for a node with a tag record.
    struct UaTag_ {
        unsigned char BaseType;  // base type code, 32 for objects
        const wchar_t* TypeText; // display name of the type, or null
        const char* AddrText;    // NodeId text (copied into the node's record), or null
        unsigned char ArrExp;    // array expansion value
        unsigned char DimCount;  // 0..3 dimensions
        u16 Lower[3];
        u16 Upper[3];
    };

    enum {
        MaxReferences = 6000, // children kept per node (from either end of the references)
        MaxWalkFrames = 31,   // depth of the expansion below one top object
    };

    CTagHandleOpcUa();
    // Copies are deep: the copy owns its own tree, arena and data-type records (a copy
    // that cannot be made whole for lack of memory is left empty).
    CTagHandleOpcUa(const CTagHandleOpcUa& other);
    CTagHandleOpcUa& operator=(const CTagHandleOpcUa& other);
    ~CTagHandleOpcUa() override;

    // ---- NodeSet XML ---------------------------------------------------------------
    // 1 on success; 0 when the file cannot be read or is not a NodeSet (handle unchanged).
    int LoadXml(const wchar_t* path);
    int LoadXml(const char* path); // path in the ANSI code page; null gives 0
    // buf holds len bytes of XML (not changed; pugixml parses a copy). 1 or 0 as LoadXml;
    // 0 also for empty input and XML errors (with their line and column).
    int LoadBuffer(long len, char* buf);
    // A document a host parsed with TinyXML: the same load as from its bytes. 0 for a null
    // document or no UANodeSet (unchanged), or when Root and Objects cannot be made (the
    // tree is then cleared).
    int LoadXml(const TiXmlDocument* doc);

    // ---- CSV tag list --------------------------------------------------------------
    // 1 on success (also when no row gave a node); 0 when the file cannot be read, a
    // tag-table header has no "Type" column, or the folder nodes cannot be made.
    int LoadCsv(const wchar_t* path, char separator);
    int LoadCsv(const char* path, char separator); // path in the ANSI code page
    // The same from len bytes of CSV text in memory (not changed); 0 also for no text.
    int LoadCsvBuffer(long len, const char* buf, char separator);

    // ---- Load facts ----------------------------------------------------------------
    // Why the last load gave 0, as one line of English ("" after a successful load).
    const char* GetLoadError() const { return m_LoadError; }
    // Line and column (from 1) the load error points at, 0 when it has no place.
    int GetLoadErrorRow() const { return m_LoadErrorRow; }
    int GetLoadErrorColumn() const { return m_LoadErrorColumn; }
    // Objects and variables placed in the tree by the loads since the last Clear (CSV
    // rows count as variables); a node reached twice counts once per placement.
    unsigned GetObjectCount() const { return m_ObjectCount; }
    unsigned GetVariableCount() const { return m_VariableCount; }
    // Data-type records (derived data types and aliases) of all loads since Clear.
    size_t GetAliasCount() const { return m_AliasList.size(); }
    const AliasInfo_* GetAlias(size_t i) const; // null past the end
    // Base type code of a built-in data type's numeric NodeId ("i=1" .. "i=12"); 32 for
    // every other text and for null.
    static int NodeId2BaseType(const char* nodeId);

    // ---- Tag handle operations ----------------------------------------------------
    // Node of a '.'-separated path (separator is not used); null when not found.
    CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) override;
    using CTagHandle::Search;
    int GetTypeIndex(unsigned char code) override; // host type index, 0 when none
    using CTagHandle::GetTypeIndex;
    void Clear() override; // drops Objects, the data-type records, then the base content
    // Runtime node identifier "ns:letter:identifier[subscript]" (room 0 or less: 256;
    // 1..9: null). outLen gets the length without terminator; info is not written. Null
    // for a node without record or an address text that is not a NodeId or does not fit.
    const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                               CTagDefinition::OffsetInfo* info) override;
    void SetMemSize(unsigned char kind) override; // walk masks for a kind of host field
    // 0 for an expanded array's parent (array expansion 1) and for containers; else 1
    // when the node's mask has an elementary value bit.
    int IsAccessible(CTagNode* node) override;
    unsigned char GetArrExp(CTagNode* node); // array expansion value, 0 without record

    static CTagNode::NodeOp m_NodeOp; // parameters of every node an OPC UA load adds

    // Nodes one load may place at most, a merged node counting each time (the setting of
    // CTagHandleCodesys::SetMaxLoadNodes, shared by all loaders). 0 restores the default.
    static void SetMaxLoadNodes(unsigned count);
    static unsigned GetMaxLoadNodes();

private:
    AliasInfo_* FindUaAlias(const char* name); // first record named name exactly, or null
    UaNode_* FindUaNode(const char* nodeId);   // first record of the load with that id
    int ToBaseType(const char* text);          // 32 for null or an unknown name
    int ExpandUaNode(const UaNode_* top);      // adds one top node's subtree; 0
    static const char* HedlperToPrepareCache(void* aliasInfo); // the record's Name
    // Appends a data-type record (copies of the texts); throws std::bad_alloc.
    void AppendAlias(unsigned char code, const char* name, const char* nodeId);
    // Record of a variable's DataType (null: BaseDataType): the first record of that name,
    // else the last of that NodeId, else a new one named after what the files and
    // namespace 0 know of it (throws std::bad_alloc). Never null.
    AliasInfo_* ResolveDataType(const char* dataType);
    // Base type code the supertype chain of a data type's NodeId reaches, through the data
    // types of the files loaded so far and namespace 0; 32 when it reaches no value type.
    int ChainCode(const char* nodeId) const;
    // The loader over a parsed document, whichever parser read it; 1 or 0 as LoadXml.
    int Load(const internal::XmlDocument& doc);
    // Reads one UAObject or UAVariable into the load (throws std::bad_alloc).
    void ReadUaNode(pugi::xml_node_struct* element);
    // Counts one element left out for reason in the load's report, with its place.
    void Report(const LoadReport::Reason* reason, const char* name, pugi::xml_node_struct* element);
    // Children of every node and the top nodes, from the references of both ends.
    void LinkUaNodes();
    // Counts every object and variable of the load that is not in the tree, with its reason.
    void ReportLeftOut();
    void CopyFrom(const CTagHandleOpcUa& other); // deep copy into an empty handle
    // Address text of a node inside an expanded array into buf (>= 257 bytes, starting
    // empty); buf unchanged when there is none.
    void GetRealTextAddr(CTagNode* node, char* buf, int& len);

    // ---- Shared by the NodeSet and CSV loaders --------------------------------------
    // Makes Root, Objects and (folder not null) folder below Objects when m_Objects is
    // null, and points m_Objects at the last of them. 1 when m_Objects is set; 0 when a
    // node could not be made (the tree is then cleared).
    int MakeObjects(const char* folder);
    // The child name (len bytes of UTF-8 / m_NodeOp.CodePage text, or up to the
    // terminator when below 1) of parent: the first same-named child (ASCII letters
    // folded) is reused, else a new one is appended. With tag, the node gets its record
    // (a reused node's record is rewritten, in a new block when it is too small), its
    // dimensions and the mask of its type; without, a new node is a plain folder and a
    // reused one keeps what it has. Null when the name does not convert or memory runs
    // out; created (may be null) gets 1 for a new node.
    CTagNode* AddUaNode(CTagNode* parent, const char* name, int len, const UaTag_* tag,
                        int* created);
    // Ends a load: drops the load's sibling lookups and the search index.
    void EndLoad();
    // Sizes the load's sibling lookups for about nodes more nodes, so that a list of known
    // length does not rehash them as it grows (a hint: without memory nothing happens).
    void ReserveLoad(size_t nodes);
    // Whether the load in progress has placed as many nodes as one load may.
    bool LoadBudgetSpent() const;
    int SetLoadError(const char* reason, int row = 0, int column = 0); // always 0

    std::vector<AliasInfo_*> m_AliasList;
    std::vector<UaNode_> m_NodeList; // reserved once per load: records do not move
    CTagNode* m_Objects;
    std::unordered_map<std::string, DataType_> m_DataTypes; // by NodeId, all loads since Clear

    std::vector<const wchar_t**> m_OldTypeNames; // earlier blocks nodes still point into
    internal::OpcUaLoad* m_Load;                 // lookups of the load in progress, owned
    unsigned m_ObjectCount;
    unsigned m_VariableCount;
    char m_LoadError[160];
    int m_LoadErrorRow;
    int m_LoadErrorColumn;
};
