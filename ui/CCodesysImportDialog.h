#pragma once

#include "CCommandToolBar.h"
#include "TagSymbolsExport.h"

#include <QDialog>

#include <string>

class CodesysDocument;
class CTagTreeWndCodesys;

// "Tag List": imports one symbol file (or a project archive's device) into a private
// document and lets the user browse it. The host may copy a document in before exec()
// (SetCodesysDocument) and reads the private document and m_bModified afterwards.
class TAGSYMBOLS_EXPORT CCodesysImportDialog : public QDialog {
public:
    enum { IDD = 1007, IDC_TREE = 1234, IDR_TOOLBAR = CCommandToolBar::IDR_CODESYS };

    explicit CCodesysImportDialog(QWidget* parent = nullptr);
    ~CCodesysImportDialog() override;

    // The private document becomes a copy of doc (sharing its tree); null changes nothing.
    void SetCodesysDocument(CodesysDocument* doc, std::wstring workFolder);
    CodesysDocument* GetCodesysDocument() const { return m_pDoc; }

    // Creates tree window and toolbar; false (both gone) when either cannot be made.
    bool OnInitDialog();
    // A modeless form of the dialog (the id's low 16 bits name the resource).
    bool Create(unsigned id, QWidget* parent);
    int OnCommand(int id);
    void OnCodesysSymbolImport();
    void OnCodesysSymbolClear();
    void OnCodesysSymbolAutoSync();
    void OnUpdateCmdUI();
    void AdjustLayout();
    void OnDestroy();

    int exec() override;

    CTagTreeWndCodesys* m_pTree = nullptr;
    CCommandToolBar* m_pToolBar = nullptr;
    CodesysDocument* m_pDoc;
    std::wstring m_WorkFolder;
    int m_bNeedInit = 0;
    int m_bCleared = 0;
    int m_bModified = 0;
    int m_bKezTagFile = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowDocument();

    QWidget* m_pOk;
};
