#pragma once

#include "CTagHandleOpcUa.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class CHostWindow;
class CTagTreeWnd;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The demo host's OPC UA tab: one OPC UA source owned by the pane (NodeSet files and CSV tag
// lists, each load adding to the tree) listed in a tag tree window with a toolbar, a filter
// key, subscript and bit pickers, and a line telling what a host receives for the selection.
class OpcUaSourcePane : public QWidget {
public:
    // host answers the message boxes (not owned; it outlives the pane); log gets one line per
    // load and per selection shown (may be empty).
    OpcUaSourcePane(CHostWindow* host, std::function<void(const QString&)> log,
                    QWidget* parent = nullptr);
    ~OpcUaSourcePane() override;

    // Adds a file to the source: a CSV tag list (".csv", cells split at separator) or a
    // NodeSet. 1; 0 after a message box with the loader's reason, the listing as before.
    int Load(const std::wstring& path, char separator);
    // Toolbar commands; the files come from GetFileChooser() (nothing happens on cancel).
    void OpenNodeSet();
    void OpenCsvList();
    void Clear(); // empties the source and the listing
    // The CSV separator the toolbar offers (',' at start); SetSeparator ignores others
    // than ',', ';' and '\t'.
    char Separator() const;
    void SetSeparator(char separator);

    CTagTreeWnd* Tree() const { return m_pTree; }
    CTagHandleOpcUa& Handle() { return m_Handle; }
    // Called with the file's name after each load that succeeded.
    void SetLoadedHook(std::function<void(const QString&)> loaded) { m_Loaded = std::move(loaded); }
    QLineEdit* FilterEdit() const { return m_pFilter; }
    // Subscript picker of dimension d (0..2; null past that), bit picker (-1: no bit).
    QSpinBox* IndexBox(int d) const { return d >= 0 && d < 3 ? m_pIndex[d] : nullptr; }
    QSpinBox* BitBox() const { return m_pBit; }
    // What the line under the tree shows ("" without selection).
    QString SelectionText() const;

private:
    int LoadAs(const std::wstring& path, bool csv, char separator); // as Load
    // The chooser's files, each read as a NodeSet or (csv) a CSV list whatever its name.
    void OpenFiles(const wchar_t* filter, const wchar_t* defaultExt, bool csv);
    void List();          // lists the handle again with the filter key typed
    void ShowSelection(); // pickers and selection line from the tree's selection
    void ApplyPickers();  // subscripts into the selected node, then the line again
    void ShowLine();      // the selection line, logged when it changed
    QString DescribeSelection();
    void Log(const QString& line);

    CHostWindow* m_pHost;
    std::function<void(const QString&)> m_Log;
    std::function<void(const QString&)> m_Loaded;
    CTagHandleOpcUa m_Handle;
    CTagTreeWnd* m_pTree = nullptr;
    QLineEdit* m_pFilter = nullptr;
    QComboBox* m_pSeparator = nullptr;
    QSpinBox* m_pIndex[3] = {};
    QSpinBox* m_pBit = nullptr;
    QLabel* m_pSelection = nullptr;
    QString m_LastLogged;
    bool m_bShowing = false; // the pickers are being set from the selection
};
