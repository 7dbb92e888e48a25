#pragma once

#include "CTagHandle.h"
#include "CTagHandleType.h"

class TiXmlDocument;
namespace internal {
class XmlDocument;
}

// Tag source for a CODESYS symbol configuration (XML). Loads the type list and the
// node list into the handle's tag tree and resolves runtime addresses, symbolic or
// through the variables' direct addresses.
class TAGSYMBOLS_EXPORT CTagHandleCodesys : public CTagHandle {
public:
    // The keyword texts of the symbol configuration format, in fixed order.
    struct Symbol_ {
        const char* Text[71];
        const char* operator[](int i) const { return Text[i]; }
    };
    static const Symbol_ Symbol;

    CTagHandleCodesys();
    ~CTagHandleCodesys() override;
    CTagHandleCodesys(const CTagHandleCodesys&) = delete;
    CTagHandleCodesys& operator=(const CTagHandleCodesys&) = delete;

    // 1 on success; 0 when the file cannot be read or is not a symbol configuration
    // (the previous content then stays: a load replaces the content only as a whole).
    int LoadXml(const wchar_t* path, int directAddress);
    // path in the ANSI code page; 0 with a reason also for a null path or one that does not
    // convert.
    int LoadXml(const char* path, int directAddress);
    // buf holds len bytes of XML (not changed). 1 or 0 as LoadXml.
    int LoadBuffer(long len, char* buf, int directAddress);
    // A document the host parsed with TinyXML; the same result as LoadBuffer on its bytes.
    int LoadXml(const TiXmlDocument* doc, int directAddress); // 0 for a null document

    const char* GetProjName() const { return m_ProjName; } // null when absent
    const char* GetAppName() const { return m_AppName; }
    const char* GetDevName() const { return m_DevName; }
    const char* GetDevType() const { return m_DevType; }
    int GetDirectAddress() const { return m_DirectAddr; }
    // Types declared by the last successful load (0 without a type list).
    unsigned GetTypeCount() const { return m_TypeCount; }
    // Why the last load gave 0, as one line of English ("" after a successful load). A
    // failed load changes nothing else.
    const char* GetLoadError() const { return m_LoadError; }
    // Line and column (from 1) the load error points at, 0 when it has no place.
    int GetLoadErrorRow() const { return m_LoadErrorRow; }
    int GetLoadErrorColumn() const { return m_LoadErrorColumn; }

    // Nodes one load may add at most (default 4,194,304): a few nested structure types can
    // expand into billions of members, and this keeps a load's memory and time bounded. A
    // variable whose expansion does not fit what is left is left out whole. 0 restores the
    // default. Process-wide, like the loader's NodeOp.
    static void SetMaxLoadNodes(unsigned count);
    static unsigned GetMaxLoadNodes();

    static int ToBaseType(const char* typeClass); // 32 for an unknown class or null
    // The type's IecName, else its Name (null for a null type).
    static const char* HedlperToPrepareType(void* varType);
    // Adds the node of one report of a load's type walk; always 0.
    static int TravelToAddNode(void* ctx, const CTagHandleType::ParaTravelType* para);

    // Node of a '.'-separated path (separator is not used); null when not found.
    CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) override;
    using CTagHandle::Search;
    int GetTypeIndex(unsigned char code) override; // host type index, 0 when none
    using CTagHandle::GetTypeIndex;
    void Clear() override; // frees the project texts, then the base content
    const char* GetCommentTextM(CTagNode* node) override;   // null without comment
    const wchar_t* GetCommentText(CTagNode* node) override; // null without comment
    // Symbolic path, or with direct addresses the variable's address text with byte and
    // bit offsets in info; null for a null node or when no address is found.
    const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                               CTagDefinition::OffsetInfo* info) override;
    void SetMemSize(unsigned char kind) override; // walk masks for a kind of host field

    static CTagNode::NodeOp m_NodeOp; // parameters of every node a load adds

private:
    int Load(const internal::XmlDocument& doc, int directAddress);
    int Build(const internal::XmlDocument& doc, int directAddress);
    int SetLoadError(const char* reason, int row = 0, int column = 0); // always 0
    void TakeContent(CTagHandleCodesys& from);

    int m_DirectAddr;
    const char* m_ProjName;
    const char* m_AppName;
    const char* m_DevName;
    const char* m_DevType;
    unsigned m_TypeCount;
    char m_LoadError[160];
    int m_LoadErrorRow;
    int m_LoadErrorColumn;
};
