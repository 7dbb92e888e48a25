#pragma once

#include "CTagDefinition.h"
#include "CTagLib.h"
#include "CTagNode.h"
#include "LoadReport.h"

#include <string>
#include <utility>
#include <vector>

namespace internal {
class SearchIndex;
}

// Base type codes shared by every tag source, the type table and the host exports.
enum TagBaseType : unsigned char {
    TAG_BIT = 0,
    TAG_BOOL = 1,
    TAG_BYTE = 2,
    TAG_WORD = 3,
    TAG_DWORD = 4,
    TAG_LWORD = 5,
    TAG_SINT = 6,
    TAG_USINT = 7,
    TAG_INT = 8,
    TAG_UINT = 9,
    TAG_DINT = 10,
    TAG_UDINT = 11,
    TAG_LINT = 12,
    TAG_ULINT = 13,
    TAG_REAL = 14,
    TAG_LREAL = 15,
    TAG_LTIME = 16,
    TAG_TIME = 17,
    TAG_TIMEOFDAY = 18,
    TAG_DATE = 19,
    TAG_DATEANDTIME = 20,
    TAG_LTOD = 21,
    TAG_LDT = 22,
    TAG_STRING = 23,
    TAG_WSTRING = 24,
    TAG_POINTER = 25,
    TAG_TIMER = 26,
    TAG_COUNTER = 27,
    TAG_ARRAY = 28,
    TAG_STRUCT = 29,
    TAG_PLACEHOLDER = 30,
    TAG_NOTYPE = 31,
    TAG_UNKNOWN = 32,
};

// Node mask bits beyond the value classes of DefaultMask.
enum TagMaskBits : unsigned {
    TAGMASK_SOURCE = 0x0400,     // source-specific node kind (hidden by every walk kind)
    TAGMASK_DIRECT = 0x0C00,     // CODESYS W/U direct address
    TAGMASK_ARRAY1 = 0x1000,     // one dimension
    TAGMASK_ARRAYN = 0x2000,     // more than one dimension
    TAGMASK_HIDDENNAME = 0x4000, // left out of resolved addresses
    TAGMASK_CONTAINER = 0x8000,  // folder or container
    TAGMASK_STRING = 0x0080,
};

// Base of a loaded tag source: owns the tag tree in its own arena and answers the
// host's questions about tags. Sources derive from it and fill the tree. Not copyable
// (a copy would share the tree and arena, and both would free them).
// Failures are null, 0 or a value below 1; nothing throws.
// Searches by path use an index built on demand; whoever changes the tree other than
// through this class (loaders) calls InvalidateIndex() or UpdateSize() afterwards.
class TAGSYMBOLS_EXPORT CTagHandle {
public:
    // The record NodeData::Handle of every typed node points to; copied texts (comment,
    // then address) follow it in the same block.
    struct TagInfo {
        unsigned char BaseType;  // base type code
        unsigned Size;           // bytes of the whole node, all array elements included
        unsigned Offset;         // byte offset within the parent
        const wchar_t* TypeText; // display name of the type
        const char* AddrText;    // source address text, or null
        const char* Comment;     // UTF-8 comment, or null
    };

    static const unsigned DefaultMask[33];
    enum { ArenaBlockSize = 204800, BufRoom = 256 };

    CTagHandle();
    CTagHandle(const CTagHandle&) = delete;
    CTagHandle& operator=(const CTagHandle&) = delete;

    // ---- Virtual operations (slot order) ---------------------------------------------
    // Node named by a dotted path (len < 1: up to 256 characters); null when not found.
    virtual CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) = 0;
    virtual int GetTypeIndex(unsigned char code);                           // 0 in the base
    virtual int ValidateDateTime(unsigned char code, unsigned char format); // 1 suits, 0 not
    virtual int ConfirmType(unsigned char code, unsigned char& length, unsigned char& format,
                            int bit); // 1 suits, 0 corrected or unsuitable
    virtual void Clear();             // frees the tree (root kept, empty), type names and arena
    virtual const char* GetCommentTextM(CTagNode* node);   // null in the base
    virtual const wchar_t* GetCommentText(CTagNode* node); // null in the base
    virtual int ValidateType(unsigned char code, unsigned char format, int bit,
                             int checkDateTime); // 1 suits, 0 not
    virtual const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                       CTagDefinition::OffsetInfo* info); // null on failure
    virtual void SetMemSize(unsigned char kind) = 0; // source-specific walk masks
    virtual int IsAccessible(CTagNode* node);        // 1 for an elementary leaf
    virtual ~CTagHandle();

    // ---- Types, sizes and validation -----------------------------------------------
    static unsigned GetTypeMask(unsigned char code); // DefaultMask[code]; 0 beyond 32
    static int GetBitRange(unsigned char code);      // 0 when no bit suffix is allowed
    static int GetBitRange(CTagNode* node);
    static int GetBaseType(CTagNode* node);                     // 31 without record
    static TagInfo* GetTagInfo(CTagNode* node);                 // null without record
    int GetTypeIndex(CTagNode* node);                           // 0 without record
    int ValidateDateTime(CTagNode* node, unsigned char format); // 0 without record
    // Node of the reference when its type suits the element settings, else null; the
    // corrections stay in length and format.
    CTagNode* ConfirmType(const wchar_t* tag, unsigned char& length, unsigned char& format);
    CTagNode* ConfirmType(const char* tag, unsigned char& length, unsigned char& format);
    CTagNode* ConfirmType(int utf8, const char* tag, unsigned char& length, unsigned char& format);
    // One element's size; 0 without record; the record's Size when the element count is 0.
    static unsigned GetNodeSize(CTagNode* node);
    static unsigned GetNodeOffset(CTagNode* node); // 0 without record
    // Dimension count (offset and count written when above 0).
    static int EvalOffset(CTagNode* node, int* offset, int* count);
    unsigned UpdateSize(); // recounts the nodes (and drops the search index); the count
    unsigned Size() const { return m_NodeCount; } // the stored node count
    unsigned AddSize(bool which) const;           // second value when which, else first
    void SetAddSize(unsigned value, bool which);
    // Drops the search index; call after changing the tree from outside this class.
    void InvalidateIndex();

    // ---- Load report ---------------------------------------------------------------
    // What the last successful load left out of the tree and why; empty before any load
    // and after Clear(). A failed load leaves it as it was.
    const LoadReport& GetLoadReport() const { return m_LoadReport; }
    // Replaces the report (loaders hand over theirs when a load succeeds).
    void SetLoadReport(LoadReport report) { m_LoadReport = std::move(report); }

    // ---- Lookup ------------------------------------------------------------------
    // First node (depth first) whose path matches every key exactly, subscripts within
    // bounds; null without keys or root, or when not found. setDims stores the keys'
    // subscripts in the nodes of the path.
    CTagNode* Search(const CTagDefinition::KeyInfo* keys, int setDims);
    // The same answer as Search(keys, setDims) by walking the tree, without the index.
    CTagNode* SearchByWalk(const CTagDefinition::KeyInfo* keys, int setDims);
    // What the sources' Search does: '.'-separated path of len characters (256 when
    // below 1), spaces part of names; null when unparsable or not found.
    CTagNode* SearchPath(const wchar_t* text, int len, int setDims);
    // Node of a reference (station@path[.bit]); null when unparsable, not found, out of
    // bounds or the bit is beyond the type's range.
    CTagNode* LookupTagAddress(const wchar_t* tag, int* nameLen, int* bit, int setDims);
    CTagNode* LookupTagAddress(const char* tag, int* nameLen, int* bit, int setDims);
    CTagNode* LookupTagAddress(int utf8, const char* tag, int* nameLen, int* bit, int setDims);
    // Node of the reference when ValidateType accepts it for the element; else null.
    CTagNode* ValidateTagAddress(const wchar_t* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    CTagNode* ValidateTagAddress(const char* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    CTagNode* ValidateTagAddress(int utf8, const char* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    // Reference of the element (bit) shift places on; result 1 ok, 0 out of range (tag
    // copied to out), -1 not found or bit move without bit. Null when the text does not
    // fit room (256 when below 1; then result 0 and the subscripts stay as they were).
    // The 8-bit forms give null for references over 255 characters.
    const wchar_t* GetTagOffsetAddress(const wchar_t* tag, int shift, int level, int* result,
                                       wchar_t* out, int room);
    const char* GetTagOffsetAddress(const char* tag, int shift, int level, int* result, char* out,
                                    int room);
    const char* GetTagOffsetAddress(int utf8, const char* tag, int shift, int level, int* result,
                                    char* out, int room);

    // ---- Text forms (null when there is no node/record or the text does not fit) ----
    // Without a caller buffer the class-wide one is used with the same room (256 when
    // below 1 or above 256); this holds for ResolveAddress and GetTagOffsetAddress too.
    // Name of node (root when null), with [subscripts] when withDim.
    const wchar_t* GetNameText(CTagNode* node, int withDim, int* outLen, wchar_t* buf, int bufLen);
    // The name in m_CodePage; outLen gets the bytes without terminator.
    const char* GetNameTextM(CTagNode* node, int withDim, int* outLen, char* buf, int bufLen);
    const wchar_t* GetNameTextRef(CTagNode* node); // the node's (root's) own text
    // Dotted full name; nodes whose mask shares a bit with hideMask are left out.
    const wchar_t* GetResolvedText(CTagNode* node, int withDim, int* outLen, wchar_t* buf,
                                   int bufLen, int skipLevels, unsigned hideMask);
    // The full name in code page 0; outLen gets the bytes without terminator.
    const char* GetResolvedTextM(CTagNode* node, int withDim, int* outLen, char* buf, int bufLen,
                                 int skipLevels, unsigned hideMask);
    const wchar_t* GetTypeText(CTagNode* node); // the record's TypeText
    const char* GetTypeTextM(CTagNode* node);   // TypeText in m_CodePage
    const wchar_t* GetAddrText(CTagNode* node); // AddrText widened from m_CodePage
    const char* GetAddrTextM(CTagNode* node);   // AddrText as stored
    static const wchar_t* GetAddrTextW(CTagNode* node, unsigned codePage);
    // Renames node (root when null); it loses its record and dimensions. No-op on null.
    void SetText(const wchar_t* text, CTagNode* node);
    void SetTextM(const char* text, CTagNode* node); // code page 0; over 256 chars: no-op
    void SetTextM(int utf8, const char* text, CTagNode* node);

    // ---- Tree access -------------------------------------------------------------
    CTagNode* GetRoot() const { return m_Root; }
    // Visible nodes in walk order; out must hold Size() pointers (after UpdateSize()).
    // 0 without root or when Size() is 0.
    int GetAllNodes(CTagNode** out);
    int GetAllNodes(std::vector<CTagNode*>* out); // appends; 0 without root
    CTagNode* GetNodeByIndex(unsigned index);     // zero-based walk position; null past end
    void Sort(int ascending, int caseSensitive);  // sorts every sibling list
    // Number of nodes written to out: matches of every key with the paths to them; 0
    // when the tree is empty or the filter does not parse. out must hold Size() pointers.
    int FilterName(const wchar_t* filter, CTagNode** out, int caseSensitive);
    static int TravelToFilterName(void* ctx, const CTagNode::ParaTravelTree* para);
    static int TravelToSearchMatch(void* ctx, const CTagNode::ParaTravelTree* para);
    // Forwarders to the node operations; a null node gives null, -1 or 0.
    static CTagNode* GetChild(CTagNode* node);
    static CTagNode* GetNext(CTagNode* node);
    static CTagNode* GetParent(CTagNode* node);
    static int GetLevel(CTagNode* node);
    static int GetDimension(CTagNode* node, u16* index, u16* upper, u16* lower);
    static int SetDimension(CTagNode* node, int count, const u16* index, const u16* upper,
                            const u16* lower); // the count on success, else 0
    static CTagNode* GetChildByText(CTagNode* node, const wchar_t* text, int len);
    static CTagNode* GetNextByText(CTagNode* node, const wchar_t* text, int len);
    static int GetTreeInfo(CTagNode* node, CTagDefinition::TreeInfo* info); // level; -1 null

    // Class-wide result buffers (one calling thread).
    static wchar_t m_ResolveBufW[BufRoom + 1];
    static wchar_t m_OffsetBufW[BufRoom + 1];
    static wchar_t m_NameBufW[BufRoom + 1];
    static wchar_t m_CommentBufW[BufRoom + 1];
    static wchar_t m_TypeBufW[BufRoom + 1];
    static wchar_t m_AddrBufW[BufRoom + 1];
    static char m_ResolveBufM[BufRoom + 1];
    static char m_OffsetBufM[BufRoom + 1];
    static char m_NameBufM[BufRoom + 1];
    static char m_TypeBufM[BufRoom + 1];

    unsigned m_LeafMask;
    unsigned m_BranchMask;
    int m_CodePage;
    std::wstring m_Text;
    CTagNode* m_Root;
    const wchar_t** m_TypeNames;
    unsigned m_NodeCount;
    int m_LeadingDot;
    int m_DirectAddress;
    unsigned m_AddSize[2];
    CTagLib::FlatMem* m_Mem;

private:
    // Subscripts of the node a move changed, put back when its answer is refused.
    struct OffsetUndo {
        CTagNode* node;
        int count;
        u16 index[3];
        void Restore() const;
    };
    // GetTagOffsetAddress; undo receives what restores a successful move (node null when
    // nothing moved).
    const wchar_t* MoveOffset(const wchar_t* tag, int shift, int level, int* result, wchar_t* out,
                              int room, OffsetUndo* undo);
    CTagNode* FindReference(const wchar_t* tag, int setDims, int* prefixLen, int* nameLen,
                            int* bit);
    internal::SearchIndex* m_Index; // lazily built name index, owned
    LoadReport m_LoadReport;
};
