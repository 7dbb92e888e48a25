#pragma once

// Symbols of the public API get default visibility; the library builds with
// -fvisibility=hidden so that everything else stays internal.
#define TAGSYMBOLS_EXPORT __attribute__((visibility("default")))
