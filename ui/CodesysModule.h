#pragma once

#include "TagSymbolsExport.h"

class CEnMultiDocTemplate;

extern "C" {

// The module's start-up, called once by the host after it registered its application
// object (SetHostApplication): registers the "Select Device" dialog as the archive
// import's device chooser and the busy indicator for the documents' long operations, and
// adds the three document templates to the host (CODESYS view, tag-table view,
// imported-tag view, in this order). Without an application object nothing is registered.
// The templates are made once; a later call adds them to a new application object and
// does nothing for the one that has them already.
TAGSYMBOLS_EXPORT void InitCodesysDLL();

} // extern "C"

// Template n (0: CODESYS view, 1: tag-table view, 2: imported-tag view) made by
// InitCodesysDLL; null before it ran or for another n.
TAGSYMBOLS_EXPORT CEnMultiDocTemplate* GetCodesysDocTemplate(int n);
