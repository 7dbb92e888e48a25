#include "DocumentRegistry.h"

#include <algorithm>

namespace {

// Constructed on first use, so that they go before the handle list they release into.
CodesysDocument& CodesysDoc() {
    static CodesysDocument doc;
    return doc;
}

CodesysDocument& ImportDoc() {
    static CodesysDocument doc;
    return doc;
}

CodesysDocumentList g_KezTagList;
CodesysDocumentList g_ImportTagList;
unsigned short g_AutoSyncCycle = 0;

void ClearAll(CodesysDocumentList& list) {
    // Taken out first: a document's destruction never sees a half-emptied list.
    CodesysDocumentList taken;
    taken.swap(list);
    for (CodesysDocument* doc : taken) {
        if (!doc) continue;
        doc->Clear();
        delete doc;
    }
}

// The first tag-table document that knows text (code page 0), with its node and bit. The
// text is widened once for all documents, as each document's 8-bit lookup would (a text
// of more than 255 characters is known to none).
CTagNode* FindInList(const char* text, CodesysDocument** outDoc, int* outBit) {
    wchar_t wide[CTagHandle::BufRoom + 1];
    if (!CTagLib::Multi2W(text, 0, wide, CTagHandle::BufRoom - 1)) return nullptr;
    for (CodesysDocument* doc : g_KezTagList) {
        if (!doc) continue;
        int bit = -1;
        if (CTagNode* node = doc->LookupTagAddress(wide, nullptr, &bit, 1)) {
            if (outDoc) *outDoc = doc;
            if (outBit) *outBit = bit;
            return node;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

CodesysDocument* GetCodesysDoc() {
    return &CodesysDoc();
}

CodesysDocument* GetCodesysDoc2() {
    return &ImportDoc();
}

int IsCodesysSymbolsExist() {
    return CodesysDoc().IsEmpty(0) != 1 ? 1 : 0;
}

CodesysDocumentList* GetKEZTagDocList() {
    return &g_KezTagList;
}

CodesysDocumentList* GetImportTagDocList() {
    return &g_ImportTagList;
}

int IsKEZTagSymbolsExist() {
    return g_KezTagList.empty() ? 0 : 1;
}

int PushAndReplaceKEZTagDoc(CodesysDocument* doc) {
    if (!doc) return 0;
    // A document already listed is taken out first: replacing it by key would destroy
    // the very document that is being pushed.
    g_KezTagList.erase(std::remove(g_KezTagList.begin(), g_KezTagList.end(), doc),
                       g_KezTagList.end());
    auto same = std::find_if(g_KezTagList.begin(), g_KezTagList.end(), [doc](CodesysDocument* d) {
        return d && d->m_KeyName == doc->m_KeyName && d->m_KeyNumber == doc->m_KeyNumber;
    });
    if (same != g_KezTagList.end()) {
        CodesysDocument* old = *same;
        g_KezTagList.erase(same);
        delete old;
    }
    g_KezTagList.push_back(doc);
    return 1;
}

int PushAndReplaceImportTagDoc(CodesysDocument* doc, char*) {
    if (!doc) return 0;
    g_ImportTagList.push_back(doc);
    return 1;
}

int KezTagDeleteDocument(CodesysDocument* doc) {
    auto it = std::find(g_KezTagList.begin(), g_KezTagList.end(), doc);
    if (!doc || it == g_KezTagList.end()) return 0;
    g_KezTagList.erase(it);
    doc->Clear();
    delete doc;
    return 1;
}

void KezTagClearAll() {
    ClearAll(g_KezTagList);
}

void ImportTagClearAll() {
    ClearAll(g_ImportTagList);
}

CTagNode* KezTagLookupTagName(std::string text, CodesysDocument** outDoc, int* outBit,
                              unsigned char* outExact) {
    if (CTagNode* node = FindInList(text.c_str(), outDoc, outBit)) return node;
    // A starred retry: what lies between the first "}" and the next "." becomes "*".
    size_t brace = text.find('}');
    if (brace == std::string::npos) return nullptr;
    size_t dot = text.find('.', brace + 1);
    if (dot == std::string::npos) return nullptr;
    std::string starred = text.substr(0, brace + 1) + "*" + text.substr(dot);
    CTagNode* node = FindInList(starred.c_str(), outDoc, outBit);
    if (node && outExact) *outExact = 0;
    return node;
}

unsigned short GetCODESYSAutoSyncCycle() {
    return g_AutoSyncCycle;
}

void SetCODESYSAutoSyncCycle(unsigned short seconds) {
    g_AutoSyncCycle = seconds;
}

} // extern "C"
