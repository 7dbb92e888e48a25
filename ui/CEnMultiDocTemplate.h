#pragma once

#include "CRuntimeClass.h"
#include "TagSymbolsExport.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;
class CCodesysDoc;

// Document template of the module's views: creates a document, a frame and a view and puts
// the frame into the host's tabbed area. The host's resource instance and resource id are
// kept for hosts that build menus from them.
class TAGSYMBOLS_EXPORT CEnMultiDocTemplate {
public:
    CEnMultiDocTemplate(void* hResource, unsigned nIDResource, const CRuntimeClass* doc,
                        const CRuntimeClass* frame, const CRuntimeClass* view);
    ~CEnMultiDocTemplate();

    // Makes the template's resources current for the duration of the call.
    void LoadTemplate();
    // Creates document, frame and view, adds the frame to the host's area (shown when
    // makeVisible is nonzero) and returns the document (owned by the template); null when
    // a class cannot be created. The path is not used: the documents hold no files.
    CCodesysDoc* OpenDocumentFile(const wchar_t* path, int makeVisible);

    const CRuntimeClass* GetDocClass() const { return m_pDocClass; }
    const CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
    const CRuntimeClass* GetViewClass() const { return m_pViewClass; }
    // The frame of a document this template opened; null for other documents.
    QMdiSubWindow* GetFrame(const CCodesysDoc* doc) const;

    void* m_hResource;      // module instance holding the template's resources
    unsigned m_nIDResource; // resource id of the template

private:
    struct Opened {
        std::unique_ptr<CCodesysDoc> Doc;
        QPointer<QMdiSubWindow> Frame; // null once the frame closed for real
    };
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    std::vector<Opened> m_Opened;
};

// The resource instance that templates make current while they load (module-wide).
TAGSYMBOLS_EXPORT void* GetCurrentResourceHandle();
