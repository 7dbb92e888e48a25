#pragma once

#include "TagSymbolsExport.h"

#include <string>
#include <vector>

class QWidget;

// The open-file choice of the views and dialogs. The default shows a QFileDialog; tests and
// hosts register their own with SetFileChooser().
class TAGSYMBOLS_EXPORT CFileChooser {
public:
    virtual ~CFileChooser();
    // Asks for existing files to open. filter is in the "Title(*.ext)|*.ext|…|" form,
    // defaultExt like "*.xml"; multiple allows more than one file. Returns 1 with paths
    // filled (in the order chosen) on OK, 0 with paths empty when cancelled.
    virtual int ChooseFiles(QWidget* parent, const std::wstring& filter,
                            const std::wstring& defaultExt, bool multiple,
                            std::vector<std::wstring>& paths) = 0;
};

// The QFileDialog chooser.
class TAGSYMBOLS_EXPORT CDialogFileChooser : public CFileChooser {
public:
    int ChooseFiles(QWidget* parent, const std::wstring& filter, const std::wstring& defaultExt,
                    bool multiple, std::vector<std::wstring>& paths) override;
    // The "Title|pattern|…|" filter as a Qt name filter list ("Title (pattern);;…").
    static std::wstring ToNameFilters(const std::wstring& filter);
};

// The registered chooser (not owned; null restores the QFileDialog one); never null.
TAGSYMBOLS_EXPORT void SetFileChooser(CFileChooser* chooser);
TAGSYMBOLS_EXPORT CFileChooser* GetFileChooser();
