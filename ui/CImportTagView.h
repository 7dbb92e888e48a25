#pragma once

#include "CCodesysView.h"

// View of the imported-tag document: import and clear only; the tag-sharing, account and
// synchronisation commands stay disabled.
class TAGSYMBOLS_EXPORT CImportTagView : public CCodesysView {
public:
    enum { IDC_TREE = 990 };

    explicit CImportTagView(QWidget* parent = nullptr);

    static const CRuntimeClass classCImportTagView;

    // Import, clear and account only.
    int OnCommand(int id) override;
    void OnUpdateToolBarCmdUI() override;

protected:
    unsigned GetDocChangedMessage() const override;
    const wchar_t* GetImportFilter() const override;
};
