#pragma once

#include <string>

// The demo host's English texts for the module's text numbers: message is UM_GET_TEXT or
// UM_GET_TEXT_EX. An unknown number gives an empty text.
std::wstring HostText(unsigned message, int number);
