#pragma once

#include "TagSymbolsExport.h"

#include <string>

// English texts for the module's text numbers, as a host without texts of its own
// answers them: message is UM_GET_TEXT or UM_GET_TEXT_EX. An unknown number gives an
// empty text.
TAGSYMBOLS_EXPORT std::wstring HostText(unsigned message, int number);
