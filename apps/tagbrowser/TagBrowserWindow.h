#pragma once

#include "CHostApplication.h"
#include "CHostWindow.h"
#include "ModuleEntryPoints.h"

#include <QMainWindow>
#include <QTemporaryDir>

#include <string>
#include <vector>

class CCodesysChildFrame;
class CodesysDocument;
class CCodesysView;
class CImportTagView;
class CKEZTagView;
class LoadReportWindow;
class OpcUaSourcePane;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;

// The demo host: an HMI editor's stand-in that loads the module, opens its three views as
// tabs, answers its text requests, shows the messages it receives, keeps the documents in
// its own project file and asks the module about tag references.
class TagBrowserWindow : public QMainWindow, public CHostWindow, public CHostApplication {
public:
    // What to load at start.
    struct StartFiles {
        std::wstring Project; // a tool project (.project)
        std::wstring Device;  // its controller (empty: the first)
        std::wstring Symbols; // a symbol file for the CODESYS view
        std::wstring Import;  // a symbol file for the imported-tag view
        std::vector<std::wstring> Tables;
        std::vector<std::wstring> OpcUa; // NodeSets and (".csv") OPC UA tag lists, in order
        char OpcUaSeparator = ',';       // cell separator of those CSV lists
        std::string HostProject;         // a tag browser project file
        // Files named without an option, each opened by its kind (SourceFile::KindOf)
        // after the ones above: symbol configurations go to the CODESYS view (the last
        // one stays), .keztag files to the tag tables, NodeSets and .csv lists to the OPC
        // UA tab, a .project to the CODESYS view, a .tbp is opened as the project.
        std::vector<std::wstring> Named;
    };

    // entry: the module's entry points (InitCodesysDLL is called here).
    explicit TagBrowserWindow(const ModuleEntryPoints& entry);
    ~TagBrowserWindow() override;

    // Loads the start files (a "KEZScreen" box with the reason for each that does not
    // load) and lists them.
    void Open(const StartFiles& files);

    // CHostWindow
    HostResult Send(unsigned message, HostWParam wParam, HostLParam lParam) override;
    int Post(unsigned message, HostWParam wParam, HostLParam lParam) override;
    int MessageBox(void* owner, const wchar_t* text, const wchar_t* caption,
                   unsigned style) override;
    // CHostApplication
    void AddDocTemplate(CEnMultiDocTemplate* docTemplate) override;
    QMdiArea* GetMdiArea() override { return m_pArea; }

    // File commands of the host's own project; false (after telling the user) on failure.
    void NewProject();
    bool OpenProject(const std::string& path);
    bool SaveProject(const std::string& path);

    // Runs the tag reference box on text and returns what it shows.
    QString CheckReference(const QString& text);
    // The working folder handed to the views.
    const std::wstring& GarbageFolder() const { return m_Garbage; }
    // The views (null before they exist).
    CCodesysView* CodesysView() const { return m_pCodesysView; }
    CKEZTagView* KezTagView() const { return m_pKezTagView; }
    CImportTagView* ImportTagView() const { return m_pImportView; }
    CCodesysChildFrame* Frame(int n) const { return n >= 0 && n < 3 ? m_Frames[n] : nullptr; }
    // Shows frame n again as a tab (after the user closed it).
    void ShowFrame(int n);
    // The OPC UA tab and its pane (they live as long as the window).
    QMdiSubWindow* OpcUaFrame() const { return m_pOpcUaFrame; }
    OpcUaSourcePane* OpcUaPane() const { return m_pOpcUa; }
    void ShowOpcUaFrame(); // as ShowFrame
    // The received messages, one line each, as the status panel shows them.
    QStringList MessageLog() const;
    // The "Load report" window (View menu), kept up to date by every load.
    LoadReportWindow* LoadReportView() const { return m_pLoadReport; }

private:
    void BuildMenus();
    void BuildDocks();
    void BuildOpcUaFrame();
    void CreateViews();
    void DestroyViews();
    void HandleMessage(unsigned message, HostWParam wParam, HostLParam lParam, bool posted);
    void Log(const QString& line);
    // Tells that path did not load: the log and a box with the reason.
    void NotLoaded(const std::wstring& path, const QString& why);
    void ImportTagTables();
    // A tag table read from path into a new document with the host's fields filled (see
    // AdoptTagTable); null (nothing listed, the reason in failure) when it does not load.
    CodesysDocument* LoadTagTable(const std::wstring& path, QString* failure = nullptr);
    // After a load into the document of a view: the Messages line and the load report, or,
    // when it failed, the reason in a box (box) and a Messages line.
    void NoteLoad(const QString& key, const QString& view, const CodesysDocument& doc, bool box);
    // Fills what the host keeps on a tag-table document: its name, the address library,
    // and its synchronisation state (in step with the file just read, at this time).
    void AdoptTagTable(CodesysDocument* doc, const std::wstring& name);
    void LoadAddressLibrary(const QString& path);
    void UseSelection();
    // Tools > Tag List: the import dialog on the host's import-tag list.
    void RunTagList();
    bool ChooseSaveTarget();
    void ApplyAddressLibrary();

    ModuleEntryPoints m_Entry;
    QTemporaryDir m_GarbageDir;
    std::wstring m_Garbage;
    QMdiArea* m_pArea = nullptr;
    QPlainTextEdit* m_pLog = nullptr;
    LoadReportWindow* m_pLoadReport = nullptr;
    QLineEdit* m_pReference = nullptr;
    QPlainTextEdit* m_pRecord = nullptr;
    std::vector<CEnMultiDocTemplate*> m_Templates;
    CCodesysChildFrame* m_Frames[3] = {};
    CCodesysView* m_pCodesysView = nullptr;
    CKEZTagView* m_pKezTagView = nullptr;
    CImportTagView* m_pImportView = nullptr;
    QMdiSubWindow* m_pOpcUaFrame = nullptr;
    OpcUaSourcePane* m_pOpcUa = nullptr;
    std::string m_ProjectPath;
    void* m_hAddressLibrary = nullptr;
};
