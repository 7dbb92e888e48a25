#pragma once

#include "CTagDefinition.h"
#include "CTagLib.h"
#include "CTagNode.h"

#include <string>
#include <vector>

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
// host's questions about tags. Sources derive from it and fill the tree. Not copyable.
// Failures are null, 0 or a value below 1; nothing throws.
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
    virtual CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) = 0;
    virtual int GetTypeIndex(unsigned char code);                       // 0 in the base
    virtual int ValidateDateTime(unsigned char code, unsigned char format); // 1 suits, 0 not
    virtual int ConfirmType(unsigned char code, unsigned char& length, unsigned char& format,
                            int bit); // 1 suits, 0 corrected or unsuitable
    virtual void Clear();
    virtual const char* GetCommentTextM(CTagNode* node);   // null in the base
    virtual const wchar_t* GetCommentText(CTagNode* node); // null in the base
    virtual int ValidateType(unsigned char code, unsigned char format, int bit,
                             int checkDateTime); // 1 suits, 0 not
    virtual const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                                       CTagDefinition::OffsetInfo* info); // null on failure
    virtual void SetMemSize(unsigned char kind) = 0;
    virtual int IsAccessible(CTagNode* node); // 1 for an elementary leaf
    virtual ~CTagHandle();

    // ---- Types, sizes and validation -----------------------------------------------
    static unsigned GetTypeMask(unsigned char code);
    static int GetBitRange(unsigned char code); // 0 when no bit suffix is allowed
    static int GetBitRange(CTagNode* node);
    static int GetBaseType(CTagNode* node); // 31 without record
    static TagInfo* GetTagInfo(CTagNode* node); // null without record
    int GetTypeIndex(CTagNode* node);
    int ValidateDateTime(CTagNode* node, unsigned char format);
    // Node of the reference when its type suits the element settings, else null; the
    // corrections stay in length and format.
    CTagNode* ConfirmType(const wchar_t* tag, unsigned char& length, unsigned char& format);
    CTagNode* ConfirmType(const char* tag, unsigned char& length, unsigned char& format);
    CTagNode* ConfirmType(int utf8, const char* tag, unsigned char& length,
                          unsigned char& format);
    static unsigned GetNodeSize(CTagNode* node);   // one element's size; 0 without record
    static unsigned GetNodeOffset(CTagNode* node); // 0 without record
    // Dimension count (offset and count written when above 0).
    static int EvalOffset(CTagNode* node, int* offset, int* count);
    unsigned UpdateSize();
    unsigned Size() const { return m_NodeCount; }
    unsigned AddSize(bool which) const;
    void SetAddSize(unsigned value, bool which);

    // ---- Lookup ------------------------------------------------------------------
    CTagNode* Search(const CTagDefinition::KeyInfo* keys, int setDims);
    // Node of a reference (station@path[.bit]); null when unparsable, not found, out of
    // bounds or the bit is beyond the type's range.
    CTagNode* LookupTagAddress(const wchar_t* tag, int* nameLen, int* bit, int setDims);
    CTagNode* LookupTagAddress(const char* tag, int* nameLen, int* bit, int setDims);
    CTagNode* LookupTagAddress(int utf8, const char* tag, int* nameLen, int* bit, int setDims);
    CTagNode* ValidateTagAddress(const wchar_t* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    CTagNode* ValidateTagAddress(const char* tag, unsigned char format, int checkDateTime,
                                 int* bit);
    CTagNode* ValidateTagAddress(int utf8, const char* tag, unsigned char format,
                                 int checkDateTime, int* bit);
    // Reference shift places on; result 1 ok, 0 out of range (tag copied), -1 not found.
    const wchar_t* GetTagOffsetAddress(const wchar_t* tag, int shift, int level, int* result,
                                       wchar_t* out, int room);
    const char* GetTagOffsetAddress(const char* tag, int shift, int level, int* result,
                                    char* out, int room);
    const char* GetTagOffsetAddress(int utf8, const char* tag, int shift, int level,
                                    int* result, char* out, int room);

    // ---- Text forms --------------------------------------------------------------
    const wchar_t* GetNameText(CTagNode* node, int withDim, int* outLen, wchar_t* buf,
                               int bufLen);
    const char* GetNameTextM(CTagNode* node, int withDim, int* outLen, char* buf, int bufLen);
    const wchar_t* GetNameTextRef(CTagNode* node);
    const wchar_t* GetResolvedText(CTagNode* node, int withDim, int* outLen, wchar_t* buf,
                                   int bufLen, int skipLevels, unsigned hideMask);
    const char* GetResolvedTextM(CTagNode* node, int withDim, int* outLen, char* buf,
                                 int bufLen, int skipLevels, unsigned hideMask);
    const wchar_t* GetTypeText(CTagNode* node);
    const char* GetTypeTextM(CTagNode* node);
    const wchar_t* GetAddrText(CTagNode* node);
    const char* GetAddrTextM(CTagNode* node);
    static const wchar_t* GetAddrTextW(CTagNode* node, unsigned codePage);
    void SetText(const wchar_t* text, CTagNode* node);
    void SetTextM(const char* text, CTagNode* node);
    void SetTextM(int utf8, const char* text, CTagNode* node);

    // ---- Tree access -------------------------------------------------------------
    CTagNode* GetRoot() const { return m_Root; }
    int GetAllNodes(CTagNode** out);
    int GetAllNodes(std::vector<CTagNode*>* out);
    CTagNode* GetNodeByIndex(unsigned index);
    void Sort(int ascending, int caseSensitive);
    // Number of nodes written to out: matches of every key with the paths to them.
    int FilterName(const wchar_t* filter, CTagNode** out, int caseSensitive);
    static int TravelToFilterName(void* ctx, const CTagNode::ParaTravelTree* para);
    static int TravelToSearchMatch(void* ctx, const CTagNode::ParaTravelTree* para);
    static CTagNode* GetChild(CTagNode* node);
    static CTagNode* GetNext(CTagNode* node);
    static CTagNode* GetParent(CTagNode* node);
    static int GetLevel(CTagNode* node);
    static int GetDimension(CTagNode* node, u16* index, u16* upper, u16* lower);
    static int SetDimension(CTagNode* node, int count, const u16* index, const u16* upper,
                            const u16* lower); // the count on success, else 0
    static CTagNode* GetChildByText(CTagNode* node, const wchar_t* text, int len);
    static CTagNode* GetNextByText(CTagNode* node, const wchar_t* text, int len);
    static int GetTreeInfo(CTagNode* node, CTagDefinition::TreeInfo* info); // the level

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
};
