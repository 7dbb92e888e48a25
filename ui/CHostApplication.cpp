#include "CHostApplication.h"

namespace {
CHostApplication* g_pHostApp = nullptr;
}

CHostApplication::~CHostApplication() = default;

void SetHostApplication(CHostApplication* app) {
    g_pHostApp = app;
}

CHostApplication* GetHostApplication() {
    return g_pHostApp;
}
