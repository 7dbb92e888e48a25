#pragma once

#include "CRuntimeClass.h"
#include "TagSymbolsExport.h"

class QWidget;

// Placeholder document of the module's templates: it holds no tag data (the views read
// the process-wide registries) and turns the file commands into messages to the host's
// main window, which performs them on its own project.
class TAGSYMBOLS_EXPORT CCodesysDoc {
public:
    enum {
        ID_FILE_NEW = 57600,
        ID_FILE_OPEN = 57601,
        ID_FILE_CLOSE = 57602,
        ID_FILE_SAVE = 57603,
        ID_FILE_SAVE_AS = 57604,
    };

    CCodesysDoc() = default;

    static const CRuntimeClass classCCodesysDoc;
    virtual ~CCodesysDoc() = default;

    // Routes a command number to its handler; 1 when the document handles it, else 0.
    int OnCmdMsg(unsigned id);
    // Each sends its UM_FILE_… message (0, 0) to the host's main window.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();

    // Always succeeds (true).
    virtual bool OnNewDocument();
    // Does nothing: closing the last view keeps the document and its frames.
    virtual void OnCloseDocument() {}
    // Does nothing: the document stores nothing of its own.
    virtual void Serialize() {}

    // The view the template created for this document; null before that.
    QWidget* GetFirstView() const { return m_pView; }
    void SetView(QWidget* view) { m_pView = view; }

private:
    QWidget* m_pView = nullptr;
};
