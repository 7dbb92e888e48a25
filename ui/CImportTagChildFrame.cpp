/*
 * Gives the imported-tag frame a runtime class whose factory creates it under the given parent.
 */
#include "CImportTagChildFrame.h"

namespace {
void* CreateImportTagChildFrame(QWidget* parent) {
    return new CImportTagChildFrame(parent);
}
} // namespace

const CRuntimeClass CImportTagChildFrame::classCImportTagChildFrame = {"CImportTagChildFrame",
                                                                       &CreateImportTagChildFrame};
