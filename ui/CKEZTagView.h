#pragma once

#include "CCommandToolBar.h"
#include "CEnMultiDocTemplate.h"
#include "TagSymbolsExport.h"

#include <QWidget>

#include <string>
#include <vector>

class CTagTreeWnd;
class CTagTreeWndKezTag;

// Window token of the companion tool's main window (null until SetKezHandel stores one or
// KEZDesignerIsExist finds one); shared by every tag-table view.
extern TAGSYMBOLS_EXPORT void* g_hKezWnd;

// View of the tag-table list: a toolbar (import, clear, delete table, tag-sharing import,
// auto synchronisation) above a tree window listing every table. Texts come from the host
// (UM_GET_TEXT_EX). With an installed companion tool older than m_MinIDEVersion the view
// talks to the tool itself; otherwise it hands import and auto sync to the host.
class TAGSYMBOLS_EXPORT CKEZTagView : public QWidget {
public:
    enum {
        IdleUpdateMs = 250, // period of the command-state refresh
        IDR_TOOLBAR = CCommandToolBar::IDR_KEZTAG,
        IDC_TREE = 1235,
        ID_SYMBOL_IMPORT = CCommandToolBar::CMD_IMPORT,
        ID_SYMBOL_CLEAR = CCommandToolBar::CMD_CLEAR,
        ID_DELETE_TABLE = CCommandToolBar::CMD_DELETE_TABLE,
        ID_IMPORT_TAG_SHARING = CCommandToolBar::CMD_TAG_SHARING,
        ID_AUTO_SYNC = CCommandToolBar::CMD_AUTO_SYNC,
    };
    // Copy-data codes sent to the companion tool.
    enum {
        COPYDATA_TAG_SHARING = 0,
        COPYDATA_AUTO_SYNC = 7,
        COPYDATA_CLOSED = 8,
        COPYDATA_PROCESS = 9
    };

    explicit CKEZTagView(QWidget* parent = nullptr);
    ~CKEZTagView() override;

    static const CRuntimeClass classCKEZTagView;

    void InitKEZTagSymbolsTree();
    void RefreshKEZTagSymbolsTree();
    // Rewrites the tables' status column.
    void RefreshExtraInfo();
    CTagTreeWnd* GetTagTreeWnd() const;
    void SetTRBGarbagePath(std::wstring path) { m_TRBGarbagePath = std::move(path); }
    void SetKezHandel(void* window) { g_hKezWnd = window; }
    void EnableAutoSyncIcon(bool enable) { m_bAutoSyncIcon = enable ? 1 : 0; }
    int GetAutoSync() const { return m_AutoSync; }
    // Stores value and tells the running tool; without a tool window 1 falls back to 0.
    void SetAutoSync(int value);
    // Replaces the tag tables with the shared tables named (nothing for an empty list).
    // Returns 1.
    int TagSharingSymboImport(std::vector<std::string> names);
    // 1 when the installed tool's version is minVersion or newer, 0 when older; -3 for a
    // version text without four parts, -1 when the tool is not installed, -2 when its
    // version cannot be read.
    int CompareKEZDesignerVersion(std::string minVersion);
    // The installed tool's path (empty name) or folder ("BinDir") into value, defaultValue
    // when unknown; 0 when found, 2 (not found) otherwise. key is not used.
    long GetStringRegKey(void* key, const std::wstring& name, std::wstring& value,
                         const std::wstring& defaultValue);

    int OnCommand(int id);
    void OnKEZTagSymbolImport();
    void OnKEZTagSymbolClear();
    void OnKEZTagDeleteTable();
    void OnKEZTagSymbolImportTagSharing();
    void OnKEZTagAutoSync();
    void OnUpdateToolBarCmdUI();

    CCommandToolBar* GetToolBar() const { return m_wndToolBar; }

protected:
    int OnCreate();
    void OnSize();
    void OnDestroy();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // 1 when the tool runs (g_hKezWnd set); otherwise asks to start it and returns 0.
    int KEZDesignerIsExist();
    void SendAutoTagSharingMsg();

public:
    CCommandToolBar* m_wndToolBar = nullptr;
    int m_AutoSync = 0;
    int m_bAutoSyncIcon = 0;
    int m_bNeedInit = 0;
    int m_bHasTagSharing = 0;
    CTagTreeWndKezTag* m_pTree = nullptr;
    std::wstring m_TRBGarbagePath;
    std::string m_MinIDEVersion = "1.3.0.169";

private:
    bool HasOldIDE();
    void RebuildTree();
    void SendCopyData(unsigned long code, int value);
};
