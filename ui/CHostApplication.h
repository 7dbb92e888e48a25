#pragma once

#include "TagSymbolsExport.h"

class QMdiArea;
class CEnMultiDocTemplate;

// The host's application object as the module's user interface sees it: the owner of the
// document templates and of the tabbed area in which the views' frames live. The host
// implements it and registers it with SetHostApplication() before calling InitCodesysDLL().
class TAGSYMBOLS_EXPORT CHostApplication {
public:
    virtual ~CHostApplication();
    // Takes note of a template (the module keeps owning it until it unloads).
    virtual void AddDocTemplate(CEnMultiDocTemplate* docTemplate) = 0;
    // The tabbed area that frames are added to; null when the host has none (frames then
    // open as top-level windows).
    virtual QMdiArea* GetMdiArea() = 0;
};

// The registered application object (not owned); null until the host sets one. A
// registered object that is destroyed unregisters itself.
TAGSYMBOLS_EXPORT void SetHostApplication(CHostApplication* app);
TAGSYMBOLS_EXPORT CHostApplication* GetHostApplication();
// Counts the registrations (and the registered object's destruction), so that the module
// can tell a new application object from an old one at the same address.
TAGSYMBOLS_EXPORT unsigned GetHostApplicationGeneration();
