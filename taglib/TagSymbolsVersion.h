#pragma once

#include "TagSymbolsExport.h"

extern "C" {
// Library version as "major.minor.patch".
TAGSYMBOLS_EXPORT const char* TagSymbolsVersion();
}
