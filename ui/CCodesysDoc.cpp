/*
 * Turns the standard file command numbers into UM_FILE_… messages sent to the host window and
 * keeps no data of its own; a runtime-class entry pairs the class name with a factory.
 */
#include "CCodesysDoc.h"

#include "CHostWindow.h"

namespace {
// The factory ignores its widget argument.
void* CreateCodesysDoc(QWidget*) {
    return new CCodesysDoc;
}
} // namespace

const CRuntimeClass CCodesysDoc::classCCodesysDoc = {"CCodesysDoc", &CreateCodesysDoc};

int CCodesysDoc::OnCmdMsg(unsigned id) {
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return 1;
    case ID_FILE_OPEN:
        OnFileOpen();
        return 1;
    case ID_FILE_CLOSE:
        OnFileClose();
        return 1;
    case ID_FILE_SAVE:
        OnFileSave();
        return 1;
    case ID_FILE_SAVE_AS:
        OnFileSaveAs();
        return 1;
    default:
        // Any other number is left unhandled, which the caller sees as 0.
        return 0;
    }
}

void CCodesysDoc::OnFileNew() {
    GetHostWindow()->Send(UM_FILE_NEW, 0, 0);
}

void CCodesysDoc::OnFileOpen() {
    GetHostWindow()->Send(UM_FILE_OPEN, 0, 0);
}

void CCodesysDoc::OnFileSave() {
    GetHostWindow()->Send(UM_FILE_SAVE, 0, 0);
}

void CCodesysDoc::OnFileSaveAs() {
    GetHostWindow()->Send(UM_FILE_SAVE_AS, 0, 0);
}

void CCodesysDoc::OnFileClose() {
    GetHostWindow()->Send(UM_FILE_CLOSE, 0, 0);
}

bool CCodesysDoc::OnNewDocument() {
    return true;
}
