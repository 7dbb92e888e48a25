#pragma once

#include "CTagHandle.h"
#include "CTagHandleType.h"

class TiXmlDocument;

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
    // (the previous content then stays).
    int LoadXml(const wchar_t* path, int directAddress);
    int LoadXml(const char* path, int directAddress); // path in the ANSI code page
    // buf holds len bytes of XML and one more writable byte. 1 or 0 as LoadXml.
    int LoadBuffer(long len, char* buf, int directAddress);
    int LoadXml(const TiXmlDocument* doc, int directAddress);

    const char* GetProjName() const { return m_ProjName; } // null when absent
    const char* GetAppName() const { return m_AppName; }
    const char* GetDevName() const { return m_DevName; }
    const char* GetDevType() const { return m_DevType; }
    int GetDirectAddress() const { return m_DirectAddr; }

    static int ToBaseType(const char* typeClass); // 32 for an unknown class
    static const char* HedlperToPrepareType(void* varType);
    static int TravelToAddNode(void* ctx, const CTagHandleType::ParaTravelType* para);

    CTagNode* Search(const wchar_t* text, int len, int setDims, wchar_t separator) override;
    using CTagHandle::Search;
    int GetTypeIndex(unsigned char code) override; // host type index, 0 when none
    using CTagHandle::GetTypeIndex;
    void Clear() override;
    const char* GetCommentTextM(CTagNode* node) override;   // null without comment
    const wchar_t* GetCommentText(CTagNode* node) override; // null without comment
    const char* ResolveAddress(CTagNode* node, char* out, int room, int* outLen,
                               CTagDefinition::OffsetInfo* info) override;
    void SetMemSize(unsigned char kind) override;

    static CTagNode::NodeOp m_NodeOp; // parameters of every node a load adds

private:
    int m_DirectAddr;
    const char* m_ProjName;
    const char* m_AppName;
    const char* m_DevName;
    const char* m_DevType;
};
