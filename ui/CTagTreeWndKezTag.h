#pragma once

#include "CTagTreeWnd.h"
#include "TagSymbolsExport.h"

#include <string>
#include <vector>

class CodesysDocument;

// Tag tree window over the tag-table documents, in four columns: name, type, address and
// comment; the comment column of each table's root row shows the table's
// synchronisation status instead. Column titles and status texts are the host's texts.
class TAGSYMBOLS_EXPORT CTagTreeWndKezTag : public CTagTreeWnd {
    Q_OBJECT
public:
    explicit CTagTreeWndKezTag(QWidget* parent = nullptr);

    // The window with its four columns and the three status texts; the result of
    // CTagTreeWnd::Create.
    int Create(unsigned long style, const QRect& rect, QWidget* parent, unsigned id) override;
    // Shows the documents of docs that hold a handle, in order (null: lists the current
    // ones again); the result of UpdateTree, or 0 when no document has nodes (the window
    // is then empty) or nothing is to be re-listed. Ends with SetSync.
    int UpdateKezTagTree(std::vector<CodesysDocument*>* docs, int maxLevel);
    // Rewrites the status on the root row of every shown table.
    void SetSync();
    void SetRefreshExtraInfoMode(bool mode) { m_bExtraInfoMode = mode; }
    // Type (referenced), address and comment (copied); 1.
    int UpdateItemDetail(HTREEITEM item, CTagHandle* handle, CTagNode* node) override;

    std::wstring m_SyncText0; // status of a table in sync (host text 10)
    std::wstring m_SyncText1; // status otherwise (host text 11)
    std::wstring m_SyncText2; // host text 12
};
