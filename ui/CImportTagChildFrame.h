#pragma once

#include "CCodesysChildFrame.h"
#include "CRuntimeClass.h"

// Child frame of the imported-tag view: the same behaviour as the CODESYS frame, a class
// of its own so that hosts can tell the frames apart.
class TAGSYMBOLS_EXPORT CImportTagChildFrame : public CCodesysChildFrame {
public:
    using CCodesysChildFrame::CCodesysChildFrame;

    static const CRuntimeClass classCImportTagChildFrame;
};
