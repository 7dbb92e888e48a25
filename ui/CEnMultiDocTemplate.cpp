/*
 * Opens a document by creating document, frame and view objects through the factory functions of
 * three runtime classes, placing the view in the frame and the frame in the host's MDI area, and
 * keeping the document paired with its frame. While LoadTemplate or OpenDocumentFile runs, the
 * template's resource handle is the one GetCurrentResourceHandle reports. The previous handle
 * comes back when the call returns, early returns included.
 */
#include "CEnMultiDocTemplate.h"

#include "CCodesysDoc.h"
#include "CHostApplication.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Null whenever no scope is active; nested scopes restore their handles in reverse order.
void* g_hCurrentResource = nullptr;

// Makes a resource instance current until the scope ends.
class ResourceScope {
public:
    explicit ResourceScope(void* resource) : m_hSaved(g_hCurrentResource) {
        g_hCurrentResource = resource;
    }
    ~ResourceScope() { g_hCurrentResource = m_hSaved; }

private:
    void* m_hSaved;
};

} // namespace

void* GetCurrentResourceHandle() {
    return g_hCurrentResource;
}

CEnMultiDocTemplate::CEnMultiDocTemplate(void* hResource, unsigned nIDResource,
                                         const CRuntimeClass* doc, const CRuntimeClass* frame,
                                         const CRuntimeClass* view)
    : m_hResource(hResource), m_nIDResource(nIDResource), m_pDocClass(doc), m_pFrameClass(frame),
      m_pViewClass(view) {}

CEnMultiDocTemplate::~CEnMultiDocTemplate() = default;

void CEnMultiDocTemplate::LoadTemplate() {
    ResourceScope scope(m_hResource);
}

CCodesysDoc* CEnMultiDocTemplate::OpenDocumentFile(const wchar_t*, int makeVisible) {
    ResourceScope scope(m_hResource);
    if (!m_pDocClass || !m_pFrameClass || !m_pViewClass) return nullptr;
    // Owned here, so every failure path below deletes the document.
    std::unique_ptr<CCodesysDoc> doc(
        static_cast<CCodesysDoc*>(m_pDocClass->m_pfnCreateObject(nullptr)));
    if (!doc || !doc->OnNewDocument()) return nullptr;
    auto* frame = static_cast<QMdiSubWindow*>(m_pFrameClass->m_pfnCreateObject(nullptr));
    if (!frame) return nullptr;
    auto* view = static_cast<QWidget*>(m_pViewClass->m_pfnCreateObject(frame));
    if (!view) {
        delete frame;
        return nullptr;
    }
    frame->setWidget(view);
    doc->SetView(view);
    CHostApplication* app = GetHostApplication();
    if (QMdiArea* area = app ? app->GetMdiArea() : nullptr) area->addSubWindow(frame);
    if (makeVisible) frame->show();
    CCodesysDoc* result = doc.get();
    // The template keeps the document, and the returned pointer stays valid as long as the
    // template holds it.
    m_Opened.push_back({std::move(doc), frame});
    return result;
}

QMdiSubWindow* CEnMultiDocTemplate::GetFrame(const CCodesysDoc* doc) const {
    for (const Opened& o : m_Opened)
        if (o.Doc.get() == doc) return o.Frame;
    return nullptr;
}
