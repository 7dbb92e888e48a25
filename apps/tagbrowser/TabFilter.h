#pragma once

#include <functional>

class CTagTreeWnd;
class QLineEdit;
class QToolBar;

// Filtering and sorting for a tab that shows one of the module's views, as a host adds
// them: a filter line at the right end of the view's toolbar re-filters the tree window
// as the user types, and a click on a column title toggles the sort, both through the
// window's own calls (SetFilter, Sort) and the variant's re-listing (relist, e.g.
// UpdateCodesysTree(nullptr, 2)). When the view lists its tree anew (an import, a
// clear), the window has forgotten the key; the line's key is applied again.
class TabFilter {
public:
    // The filter line added to bar; null when bar or tree is null.
    static QLineEdit* Attach(QToolBar* bar, CTagTreeWnd* tree, std::function<int()> relist);
};
