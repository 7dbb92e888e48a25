#pragma once

#include "CTagDefinition.h"
#include "CTagLib.h"

#include <vector>

// A node of a tag tree: a name with optional array dimensions, an opaque pointer to
// the tag's record, a mask that hides nodes from walks, and first-child/next-sibling
// links. Node objects are single heap objects owned by their parent or preceding
// sibling; payloads live in the tree's arena (or on the heap without one).
// Failures are reported as null or a value below 1; nothing throws.
class TAGSYMBOLS_EXPORT CTagNode {
public:
    struct NodeDimension {
        unsigned char Count; // 0..3
        u16 Upper[3];
        u16 Lower[3];
        u16 Index[3]; // current subscripts
    };

    // One contiguous block: fixed fields, the name, an optional dimension block and an
    // optional copy of caller data (8-byte aligned from the block start).
    struct NodeData {
        void* Handle;
        NodeDimension* Dimension;
        u16 Length;      // name length in characters
        wchar_t Text[1]; // Length characters and a terminator
    };

    // Parameters of the building operations.
    struct NodeOp {
        int Compare;      // >0 case-sensitive duplicate check, 0 case-insensitive, <0 none
        void* Handle;     // stored in (or copied into) NodeData::Handle
        int HandleSize;   // >0: that many bytes at Handle are copied into the payload
        int CodePage;     // code page of 8-bit names in the M operations
        int HasDimension; // nonzero: reserve a dimension block; negative: parse subscripts
        int Created;      // out: 1 when a node was created or filled, 0 when reused
    };

    struct ParaTravelTree {
        unsigned Index; // running number of the visited node, from 1
        unsigned Level; // depth below the start node
        CTagNode* Node;
    };
    typedef int (*TravelTreeFunc)(void* ctx, const ParaTravelTree* para);

    enum { MaxLevels = 30, NameRoom = 256 };

    // ---- Construction and payload ------------------------------------------------
    // A node whose payload cannot be made (null or malformed name, out of memory) is
    // left without payload. len < 1 means: up to the terminator. Names longer than
    // 65,535 characters (8-bit names: longer than 256 converted characters) fail.
    explicit CTagNode(void* arena = nullptr);
    CTagNode(const wchar_t* name, int len, int hasDim, void* handle, int handleSize, void* arena);
    CTagNode(const wchar_t* name, int len, const NodeOp* op, void* arena);
    CTagNode(const char* name, int len, int hasDim, void* handle, int handleSize, int codePage,
             void* arena);
    CTagNode(const char* name, int len, const NodeOp* op, void* arena);
    ~CTagNode();
    CTagNode(const CTagNode&) = delete;
    CTagNode& operator=(const CTagNode&) = delete;

    // New payload from arena (heap when null); null for a null name or a malformed
    // subscript list (hasDim < 0) or when out of memory.
    static NodeData* AllocateData(void* arena, const wchar_t* name, int len, int hasDim,
                                  void* handle, int handleSize);
    // Replace the payload; this node, or null (node unchanged) on failure.
    CTagNode* SetNode(const wchar_t* name, int len, int hasDim, void* handle, int handleSize);
    CTagNode* SetNodeM(const char* name, int len, int hasDim, void* handle, int handleSize,
                       int codePage);
    CTagNode* SetNodeOp(const wchar_t* name, int len, const NodeOp* op);
    CTagNode* SetNodeOpM(const char* name, int len, const NodeOp* op);
    void SetHandle(void* handle, int unused = 0); // no effect without payload
    void* GetHandle() const;                      // null without payload
    NodeData* GetNodeData() const;                // null without payload
    int GetLength() const;                        // 0 without payload
    const wchar_t* GetNameTextRef() const;        // null without payload

    // ---- Tree building (new node, or an existing sibling per op->Compare; null on failure)
    // A null op stands for m_NodeOp. Case-insensitive compares fold ASCII letters only,
    // whatever the locale. AddNext walks to the end of the list: appending through the
    // last node is O(1), through the first node (or AddChild) O(siblings).
    CTagNode* AddChild(const wchar_t* name, int len, NodeOp* op);
    CTagNode* AddChild(int compare, const wchar_t* name, int len, int hasDim, void* handle,
                       int handleSize);
    CTagNode* AddChildM(const char* name, int len, NodeOp* op);
    CTagNode* AddChild(int compare, const char* name, int len, int hasDim, void* handle,
                       int handleSize, int codePage);
    CTagNode* AddNext(const wchar_t* name, int len, NodeOp* op);
    CTagNode* AddNext(int compare, const wchar_t* name, int len, int hasDim, void* handle,
                      int handleSize);
    CTagNode* AddNextM(const char* name, int len, NodeOp* op);
    CTagNode* AddNext(int compare, const char* name, int len, int hasDim, void* handle,
                      int handleSize, int codePage);
    // Names with subscripts collapse into one array node whose upper bounds grow; null
    // for a malformed subscript list.
    CTagNode* AddChildWithArray(const wchar_t* name, int len, NodeOp* op);
    CTagNode* AddChildWithArrayM(const char* name, int len, NodeOp* op);
    CTagNode* AddNextWithArray(const wchar_t* name, int len, NodeOp* op);
    CTagNode* AddNextWithArrayM(const char* name, int len, NodeOp* op);
    // 1 when child was in this node's child list and is gone (with its subtree), else 0.
    int DeleteChild(CTagNode* child);
    CTagNode* Clear();            // payload, children and following siblings go; returns this
    CTagNode* ClearChild();       // children go; returns this
    void SetNext(CTagNode* next); // links next as is (its parent is not changed)
    void UpdateLevel();           // parent's level + 1, or 0 at top level

    // ---- Access ------------------------------------------------------------------
    CTagNode* GetChild() const { return m_Child; }
    CTagNode* GetNext() const { return m_Next; }
    CTagNode* GetParent() const { return m_Parent; }
    int GetLevel() const { return m_Level & 0xFF; }
    unsigned GetMask() const { return m_Mask; }
    void SetMask(unsigned value, unsigned bits); // bits 0: whole mask
    int Size() const;      // this node and following siblings, up to one without payload
    int ChildSize() const; // all descendants; -1 when out of memory
    // Fills HasChild and DimCount (Accessible = 0; info may be null); returns the level.
    int GetTreeInfo(CTagDefinition::TreeInfo* info) const;

    // ---- Dimensions --------------------------------------------------------------
    // Count (copies entries), 0 for Count 0, -1 without payload or dimension block.
    int GetDimension(u16* index, u16* upper, u16* lower) const;
    // this; null without dimension block (this unchanged without payload).
    CTagNode* SetDimension(int count, const u16* index, const u16* upper, const u16* lower);
    // 1 when count subscripts fit the bounds; 0 or minus the first misfit's position.
    int TestDimension(int count, const u16* subscripts) const;
    void ResetDimension(); // Index = Lower; no effect without dimension block

    // ---- Lookup and text ---------------------------------------------------------
    // The child (or this node or a following sibling) named text, or null. len is used
    // only by the M forms (conversion); null when the conversion fails.
    CTagNode* GetChildByText(int caseSensitive, const wchar_t* text, int len) const;
    CTagNode* GetNextByText(int caseSensitive, const wchar_t* text, int len);
    CTagNode* GetChildByTextM(int caseSensitive, const char* text, int len, int codePage) const;
    CTagNode* GetNextByTextM(int caseSensitive, const char* text, int len, int codePage);
    // Name (with [subscripts] when withDim); null when it does not fit or no payload.
    // Without buf: the node's own text, or m_NameBuf (room bufLen, at most 256).
    const wchar_t* GetNameText(int withDim, int* outLen, wchar_t* buf, int bufLen);
    // Dotted path from the top; null when it does not fit, is deeper than 31 nodes or
    // passes an ancestor without payload. Without buf: m_ResolvedBuf (room bufLen, at
    // most 256). bufLen < 1 means 256.
    const wchar_t* GetResolvedText(int withDim, int* outLen, wchar_t* buf, int bufLen,
                                   int skipLevels, unsigned hideMask);

    // ---- Walks -------------------------------------------------------------------
    // Pre-order walk of this node, its subtree and its following siblings; returns the
    // number of nodes counted. A null cb answers 1. Nodes below level 29 are not
    // entered. A node without payload is counted, not reported, and reuses the previous
    // answer; when it comes first its children are entered.
    int DoTravelTree(void* ctx, TravelTreeFunc cb, unsigned leafMask, unsigned branchMask);
    // Node at zero-based walk position index, or null when the walk is shorter.
    CTagNode* DiscoverNode(unsigned index, unsigned leafMask, unsigned branchMask);
    // Walk count; out[Index - 1] = node (out must hold the count; null out: count only).
    int ExpandNodes(CTagNode** out, unsigned leafMask, unsigned branchMask);
    // Walk count with the reported nodes appended; -1 when out of memory.
    int ExpandNodes(std::vector<CTagNode*>* out, unsigned leafMask, unsigned branchMask);
    static int TravelToDiscoverNode(void* ctx, const ParaTravelTree* para);
    static int TravelToSetArray(void* ctx, const ParaTravelTree* para);
    static int TravelToSetVector(void* ctx, const ParaTravelTree* para);

    // ---- Sorting -----------------------------------------------------------------
    // Sorts this sibling list and all child lists (stable: equal names keep their order;
    // O(n log n)); returns the new first node, also stored in the parent when this was
    // its first child. A node without payload sorts as an empty name.
    CTagNode* Sort(int ascending, int caseSensitive);

    // ---- Keys (filter and search texts) --------------------------------------------
    // Position of key in text, or -1 (see the filter walk for limit/forward).
    static int SensitiveSearch(int forward, int limit, int textLen, const wchar_t* text, int keyLen,
                               const wchar_t* key);
    static int InsensitiveSearch(int forward, int limit, int textLen, const wchar_t* text,
                                 int keyLen, const wchar_t* key);
    // Key list (release with free()), or null for more than 32 keys or out of memory.
    static CTagDefinition::KeyInfo* ParseFilterKey(const wchar_t* text, int len, int spaceIsChar,
                                                   int leadingDot);
    static CTagDefinition::KeyInfo* ParseSearchKey(const wchar_t* text, int len, int spaceIsChar,
                                                   int leadingDot, wchar_t separator);

    // Class-wide buffers and defaults.
    static wchar_t m_NameBuf[NameRoom + 1];
    static wchar_t m_ResolvedBuf[NameRoom + 1];
    static NodeOp m_NodeOp;

    unsigned m_Mask;
    NodeData* m_Data;
    CTagNode* m_Parent;
    CTagNode* m_Next;
    CTagNode* m_Child;
    unsigned m_Level; // low byte used; all ones after construction
    void* m_Arena;
};
