/*
 * Keeps the registered host application and a counter that every registration raises, including
 * the null one a destroyed registered object makes.
 */
#include "CHostApplication.h"

namespace {
CHostApplication* g_pHostApp = nullptr;
unsigned g_nGeneration = 0;
} // namespace

CHostApplication::~CHostApplication() {
    if (g_pHostApp == this) SetHostApplication(nullptr);
}

void SetHostApplication(CHostApplication* app) {
    g_pHostApp = app;
    ++g_nGeneration;
}

unsigned GetHostApplicationGeneration() {
    return g_nGeneration;
}

CHostApplication* GetHostApplication() {
    return g_pHostApp;
}
