#pragma once

#include "CodesysDocument.h"
#include "TagSymbolsExport.h"

#include <string>
#include <vector>

// The module's process-wide documents: the CODESYS document and the import document
// (single objects that live as long as the module), the tag-table (KEZTag) list and the
// import-tag list (lists that own the documents they hold, created with new), and the
// auto-sync cycle the host checks sources on. One calling thread; nothing is locked.
// Every function has C linkage so that a host finds it with dlsym by its plain name.

typedef std::vector<CodesysDocument*> CodesysDocumentList;

extern "C" {

TAGSYMBOLS_EXPORT CodesysDocument* GetCodesysDoc();  // never null
TAGSYMBOLS_EXPORT CodesysDocument* GetCodesysDoc2(); // the import document; never null
// 1 when the CODESYS document holds a handle, else 0.
TAGSYMBOLS_EXPORT int IsCodesysSymbolsExist();

// The lists themselves; the caller may read and change them (documents made with new).
TAGSYMBOLS_EXPORT CodesysDocumentList* GetKEZTagDocList();
TAGSYMBOLS_EXPORT CodesysDocumentList* GetImportTagDocList();
TAGSYMBOLS_EXPORT int IsKEZTagSymbolsExist(); // 1 when the tag-table list is not empty

// Destroys the first listed document with doc's m_KeyName and m_KeyNumber, then appends
// doc (which the list then owns). 0 for null (nothing changes), else 1. A doc already in
// the list stays once, moved to the end.
TAGSYMBOLS_EXPORT int PushAndReplaceKEZTagDoc(CodesysDocument* doc);
// Appends doc (owned by the list from then on); name is not used. 0 for null, else 1.
TAGSYMBOLS_EXPORT int PushAndReplaceImportTagDoc(CodesysDocument* doc, char* name);
// Clears, destroys and unlists doc; 0 when doc is not in the tag-table list.
TAGSYMBOLS_EXPORT int KezTagDeleteDocument(CodesysDocument* doc);
TAGSYMBOLS_EXPORT void KezTagClearAll();    // clears and destroys every listed document
TAGSYMBOLS_EXPORT void ImportTagClearAll(); // the same for the import-tag list

// Node of the reference (code page 0) in the first tag-table document that knows it.
// When none does and the text holds "}" with a "." after it, the characters between the
// first "}" and the next "." become one "*" and the lists are asked again; a hit there
// stores 0 through outExact. outDoc (may be null) gets the document, outBit (may be
// null) the bit number or -1. Null when not found (outputs untouched).
TAGSYMBOLS_EXPORT CTagNode* KezTagLookupTagName(std::string text, CodesysDocument** outDoc,
                                                int* outBit, unsigned char* outExact);

// Period in seconds of the host's check for changed sources; starts at 0.
TAGSYMBOLS_EXPORT unsigned short GetCODESYSAutoSyncCycle();
TAGSYMBOLS_EXPORT void SetCODESYSAutoSyncCycle(unsigned short seconds);

} // extern "C"
