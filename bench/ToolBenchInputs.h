#pragma once

// What the tool's benchmarks share: the 100,000-variable symbol configuration they load,
// and a sink that counts the exported bytes instead of keeping them.

#include "SymbolFileGenerator.h"
#include "TagExporter.h"

#include <string>

// 100,000 variables in 50 programs, generated once.
inline const std::string& HundredThousandVariables() {
    static const std::string text = [] {
        SymbolFileShape shape;
        shape.variables = 100000;
        shape.programs = 50;
        return GenerateSymbolFile(shape);
    }();
    return text;
}

// Counts the bytes instead of writing them.
class CountingSink : public TagExporter::Sink {
public:
    bool Write(const char*, size_t size) override {
        bytes += size;
        return true;
    }
    size_t bytes = 0;
};
