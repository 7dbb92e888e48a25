#pragma once

#include "TagSymbolsExport.h"

class QWidget;

// A class a template creates: its name (for hosts that tell templates apart) and a
// factory. Documents are made without a parent, frames with the area's viewport (or none),
// views with their frame.
struct TAGSYMBOLS_EXPORT CRuntimeClass {
    const char* m_lpszClassName;
    void* (*m_pfnCreateObject)(QWidget* parent);
};
