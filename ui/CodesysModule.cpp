/*
 * Plugs the CODESYS documents into the host. InitCodesysDLL registers the dialog chooser and the
 * busy runner, creates the three document templates once, and adds them to each new host
 * application object. GetCodesysDocTemplate hands the templates out by index. The file-scope
 * statics hold the state both functions share.
 */
#include "CodesysModule.h"

#include "BusyIndicator.h"
#include "CCodesysChildFrame.h"
#include "CCodesysDoc.h"
#include "CCodesysView.h"
#include "CEnMultiDocTemplate.h"
#include "CHostApplication.h"
#include "CImportTagChildFrame.h"
#include "CImportTagView.h"
#include "CKEZTagView.h"
#include "CSelDeviceDialogChooser.h"

#include <memory>

namespace {

enum { IDR_CODESYS_TEMPLATE = 129 };

// Owned here for the whole process; the host's application objects receive only raw pointers to
// them.
std::unique_ptr<CEnMultiDocTemplate> g_Templates[3];
// Registration of the application object that has the templates (0: none has them).
unsigned g_nRegisteredWith = 0;

// Function-local statics are built on the first call and live until the process ends, so the
// pointers passed to the host stay valid.
CBusyDialogRunner& BusyRunner() {
    static CBusyDialogRunner runner;
    return runner;
}

CSelDeviceDialogChooser& DialogChooser() {
    static CSelDeviceDialogChooser chooser;
    return chooser;
}

} // namespace

void InitCodesysDLL() {
    CHostApplication* app = GetHostApplication();
    // Comparing generations turns repeated calls for the same application object into no-ops,
    // while a new generation registers again.
    if (!app || GetHostApplicationGeneration() == g_nRegisteredWith) return;
    SetDeviceChooser(&DialogChooser());
    SetBusyRunner(&BusyRunner());
    g_nRegisteredWith = GetHostApplicationGeneration();
    // A set first slot means all three templates exist, since they are created together below.
    if (g_Templates[0]) {
        // A later application object (the host made a new one) gets the same templates.
        for (auto& t : g_Templates)
            app->AddDocTemplate(t.get());
        return;
    }
    // The templates' resources (id 129) are the host's own.
    void* hostResources = nullptr;
    g_Templates[0] = std::make_unique<CEnMultiDocTemplate>(
        hostResources, IDR_CODESYS_TEMPLATE, &CCodesysDoc::classCCodesysDoc,
        &CCodesysChildFrame::classCCodesysChildFrame, &CCodesysView::classCCodesysView);
    g_Templates[1] = std::make_unique<CEnMultiDocTemplate>(
        hostResources, IDR_CODESYS_TEMPLATE, &CCodesysDoc::classCCodesysDoc,
        &CCodesysChildFrame::classCCodesysChildFrame, &CKEZTagView::classCKEZTagView);
    g_Templates[2] = std::make_unique<CEnMultiDocTemplate>(
        hostResources, IDR_CODESYS_TEMPLATE, &CCodesysDoc::classCCodesysDoc,
        &CImportTagChildFrame::classCImportTagChildFrame, &CImportTagView::classCImportTagView);
    for (auto& t : g_Templates)
        app->AddDocTemplate(t.get());
}

CEnMultiDocTemplate* GetCodesysDocTemplate(int n) {
    // Example: n = 3 or n = -1 gives null; before InitCodesysDLL runs, the slots are empty and
    // also give null.
    return n >= 0 && n < 3 ? g_Templates[n].get() : nullptr;
}
