#pragma once

#include <vector>

namespace internal {

// The loaders' narrow file names: ANSI text turned into the wide path the file layer opens.
class AnsiPath {
public:
    enum Result { Done, NoMemory, Unusable };
    // Done with out holding the zero-terminated wide path; NoMemory, or Unusable when path
    // is null, does not convert or is longer than 4096 characters. Never throws.
    static Result ToWide(const char* path, std::vector<wchar_t>& out);
};

} // namespace internal
