// Builds a type table from the input (declarations, references before declaration, aliases
// that may form circles), then walks every declared type and builds the name cache.
#include "CTagHandleType.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef CTagHandleType::VarType VarType;

// Consumes the input from the front; Byte gives 0 once it is exhausted, so reads past the end are
// harmless, and the main loop ends when size reaches 0.
struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    // Names from a small alphabet, so that references meet declarations.
    std::string Name() {
        // b % 2 chooses the length, (b >> 1) % 6 a letter 'a'..'f' and (b >> 4) % 3 a digit
        // '0'..'2', which gives 24 possible names. For example, 0x13 (19) gives length 2, 9 % 6 =
        // 3 → 'd', 1 % 3 = 1 → '1', so "d1".
        uint8_t b = Byte();
        std::string s(1 + b % 2, 'a');
        s[0] = char('a' + (b >> 1) % 6);
        if (s.size() > 1) s[1] = char('0' + (b >> 4) % 3);
        return s;
    }
};

// Aborts when the level reaches MaxLevels, when the type or its name is null, or when the class is
// ClassPlaceholder or above other than ClassNone. It always returns 0.
int Check(void*, const CTagHandleType::ParaTravelType* p) {
    if (p->Level >= CTagHandleType::MaxLevels || !p->Type || !p->Type->Name) abort();
    unsigned cls = p->Type->Class;
    if (cls >= CTagHandleType::ClassPlaceholder && cls != CTagHandleType::ClassNone) abort();
    return 0;
}

const char* NameOf(void* rec) {
    return static_cast<VarType*>(rec)->Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    CTagHandleType t;
    while (in.size) {
        // The low three bits choose the action, and case 3 passes bit 3 (0 or 8) on to FindType.
        uint8_t op = in.Byte();
        std::string name = in.Name();
        switch (op % 8) {
        case 0:
            t.NewVarBase(name.c_str(), "2", in.Byte() % 40, "1", nullptr, nullptr);
            break;
        case 1: {
            // The element type is found by a second name, which need not be declared yet.
            CTagHandleType::VarTypeArray a = {t.FindType(in.Name().c_str(), 1), 1, {0}, {3}};
            t.NewVarArray(name.c_str(), "8", &a, nullptr, nullptr);
            break;
        }
        case 2: {
            // Reserving the vector keeps push_back from moving the strings, so the c_str pointers
            // in members stay valid until NewVarStructure.
            std::vector<std::string> names;
            // Zero to four members.
            std::vector<CTagHandleType::Member> members(in.Byte() % 5);
            names.reserve(members.size());
            for (auto& m : members) {
                names.push_back(in.Name());
                m = {names.back().c_str(), nullptr, t.FindType(in.Name().c_str(), 1), 0};
            }
            t.NewVarStructure(name.c_str(), "4", members.data(), members.size(), nullptr, nullptr);
            break;
        }
        case 3:
            t.FindType(name.c_str(), op & 8);
            break;
        case 4:
            t.FindType2(name.c_str(), int(in.Byte() % 4) - 1);
            break;
        case 5:
            t.NewVarUnknown(name.c_str(), int(in.Byte() % 4) - 1);
            break;
        case 6:
            // Links one name to another, so a chain can run back to its start.
            t.ResolveAlias(t.FindType(name.c_str(), 1), t.FindType2(in.Name().c_str(), 0));
            break;
        case 7:
            t.ResolveAllTypes();
            break;
        }
    }
    // Walks every type before the final ResolveAllTypes and again after it; the records in the
    // type list are VarType.
    for (void* rec : *t.GetTypeList())
        t.DoTravelType("v", static_cast<VarType*>(rec)->Name, nullptr, Check, nullptr);
    t.ResolveAllTypes();
    for (void* rec : *t.GetTypeList())
        t.DoTravelType("v", static_cast<VarType*>(rec)->Name, nullptr, Check, nullptr);
    // The cache that is returned is released with free.
    free(t.PrepareNameCache(65001, NameOf));
    return 0;
}
