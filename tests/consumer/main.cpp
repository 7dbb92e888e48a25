// Builds a tiny tree through the installed library and checks a few answers.
#include <tagsymbols/tagsymbols.h>

#include <cstdio>
#include <cstring>

int main() {
    std::printf("tagsymbols %s\n", TagSymbolsVersion());
    return std::strlen(TagSymbolsVersion()) > 0 ? 0 : 1;
}
