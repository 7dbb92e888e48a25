#pragma once

#include "CTagTreeWnd.h"
#include "TagSymbolsExport.h"

class CodesysDocument;

// Tag tree window over one CODESYS document (the CODESYS or the imported-tag document),
// in three columns: name, type and comment. Column titles are the host's texts.
class TAGSYMBOLS_EXPORT CTagTreeWndCodesys : public CTagTreeWnd {
    Q_OBJECT
public:
    explicit CTagTreeWndCodesys(QWidget* parent = nullptr);

    // The window with its three columns (added even when the window existed already);
    // the result of CTagTreeWnd::Create.
    int Create(unsigned long style, const QRect& rect, QWidget* parent, unsigned id) override;
    // Shows doc (null: lists the current document again after SetFilter or Sort); the
    // result of UpdateTree, or 0 when doc has no handle (the window is then empty) or
    // nothing is to be re-listed.
    int UpdateCodesysTree(CodesysDocument* doc, int maxLevel);
    // Type (referenced) and comment (copied; empty for sources without comments); 1.
    int UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node) override;
};
