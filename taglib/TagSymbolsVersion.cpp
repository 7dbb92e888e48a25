/*
 * Returns the library version as a string literal of static storage.
 */
#include "TagSymbolsVersion.h"

extern "C" const char* TagSymbolsVersion() {
    return "0.1.0";
}
