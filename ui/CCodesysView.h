#pragma once

#include "CCommandToolBar.h"
#include "CEnMultiDocTemplate.h"
#include "TagSymbolsExport.h"

#include <QWidget>

#include <string>

class CHostWindow;
class CodesysDocument;
class CTagTreeWnd;
class CTagTreeWndCodesys;

// View of the CODESYS document: a toolbar (import, clear, tag-sharing import, account,
// synchronisation setup) above a tree window that lists the document. Texts come from the
// host (UM_GET_TEXT); the view tells the host about changes by posted messages.
class TAGSYMBOLS_EXPORT CCodesysView : public QWidget {
public:
    enum {
        IdleUpdateMs = 250, // period of the command-state refresh
        IDR_TOOLBAR = CCommandToolBar::IDR_CODESYS,
        IDC_TREE = 1234,
        ID_SYMBOL_IMPORT = CCommandToolBar::CMD_IMPORT,
        ID_SYMBOL_CLEAR = CCommandToolBar::CMD_CLEAR,
        ID_IMPORT_TAG_SHARING = CCommandToolBar::CMD_TAG_SHARING,
        ID_ACCOUNT = CCommandToolBar::CMD_ACCOUNT,
        ID_AUTO_SYNC = CCommandToolBar::CMD_SYNC_SETUP,
        BusyTagCount = 5000, // listings of at least this many tags show the busy indicator
    };

    explicit CCodesysView(QWidget* parent = nullptr);
    ~CCodesysView() override;

    static const CRuntimeClass classCCodesysView;

    // Lists the document the first time (when it held a source at creation).
    void InitCodesysSymbolsTree();
    CTagTreeWnd* GetTagTreeWnd() const;
    void SetWUNTagPath(std::wstring path) { m_WUNTagPath = std::move(path); }
    void SetTRBGarbagePath(std::wstring path) { m_TRBGarbagePath = std::move(path); }
    // The host's project tree window, told when tag-sharing files were loaded (may be null).
    void SetProjectTreeWnd(CHostWindow* window) { m_hProjectTreeWnd = window; }
    void EnableAccountSetting(bool enable) { m_bAccountSetting = enable ? 1 : 0; }

    // Runs the handler of a command number (toolbar buttons call it too); 0 when the view
    // has no such command.
    virtual int OnCommand(int id);
    void OnCodesysSymbolImport();
    void OnCodesysSymbolClear();
    void OnCodesysSymbolImportTagSharing();
    void OnCodesysAccount();
    void OnCodesysSymbolAutoSync();
    // Refreshes the enabled and checked states of the toolbar's commands.
    virtual void OnUpdateToolBarCmdUI();

    CCommandToolBar* GetToolBar() const { return m_wndToolBar; }

protected:
    // For the imported-tag view: its tree id and document (the registry's, never null); the
    // change message and the import filter are virtual.
    CCodesysView(QWidget* parent, unsigned treeId, CodesysDocument* document);
    CodesysDocument* GetDocument() const { return m_pDocument; }
    virtual unsigned GetDocChangedMessage() const;
    virtual const wchar_t* GetImportFilter() const;

    int OnCreate();
    void OnSize();
    void OnDestroy();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Number of entries in folder (its own "." and ".." not counted); -1 when it cannot be
    // listed.
    int GetFolderCount(const std::wstring& folder);

    // Lists the document again after a load (the clear command when nothing is listed).
    void ShowDocument();

    std::wstring m_WUNTagPath;
    CCommandToolBar* m_wndToolBar = nullptr;
    CTagTreeWndCodesys* m_pTree = nullptr;
    CHostWindow* m_hProjectTreeWnd = nullptr;
    std::wstring m_TRBGarbagePath;
    int m_bNeedInit = 0;
    int m_bAccountSetting = 0;

private:
    unsigned m_nTreeId;
    CodesysDocument* m_pDocument;
};
