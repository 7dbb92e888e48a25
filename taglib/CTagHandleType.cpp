#include "CTagHandleType.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace internal {
// Allocation fault injection for tests: when set to n > 0, the n-th allocation step of the
// type table from now on fails (a record block comes back null, a list or index growth
// throws std::bad_alloc). 0 disables it.
int g_TypeTableFaultCountdown = 0;
} // namespace internal

namespace {

typedef CTagHandleType::VarType VarType;
typedef CTagHandleType::Member Member;

const u16 PlaceholderIndex = 0xFFFF;

bool InjectedFault() {
    int& countdown = internal::g_TypeTableFaultCountdown;
    return countdown > 0 && --countdown == 0;
}

// Decimal value of a size or number text: leading white space, optional sign, digits up to the
// first other character. Null, non-numeric and negative texts give 0; values beyond 32
// bits give the largest value.
unsigned ParseDecimal(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    unsigned long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + unsigned(*text - '0');
        if (value > UINT_MAX) value = UINT_MAX + 1ULL; // keeps growing bounded
    }
    if (negative) return 0;
    return value > UINT_MAX ? UINT_MAX : unsigned(value);
}

size_t TextBytes(const char* text) {
    return text ? strlen(text) + 1 : 0;
}

// Copies text (len bytes plus a terminator) to *cursor and advances it; null stays null.
const char* CopyText(char*& cursor, const char* text, size_t len) {
    if (!text) return nullptr;
    char* copy = cursor;
    memcpy(copy, text, len);
    copy[len] = 0;
    cursor += len + 1;
    return copy;
}

// One block: the record, then count member entries, then every text. Everything but the
// texts and members is zero. Null when out of memory.
VarType* MakeRecord(std::string_view name, const char* iecName, const char* auxText,
                    const Member* members, size_t count) {
    size_t bytes = sizeof(VarType) + count * sizeof(Member) + name.size() + 1 + TextBytes(iecName) +
                   TextBytes(auxText);
    for (size_t i = 0; i < count; ++i)
        bytes += TextBytes(members[i].Name) + TextBytes(members[i].Note);
    if (InjectedFault()) return nullptr;
    void* block = calloc(1, bytes);
    if (!block) return nullptr;
    VarType* rec = static_cast<VarType*>(block);
    Member* copies = reinterpret_cast<Member*>(rec + 1);
    char* cursor = reinterpret_cast<char*>(copies + count);
    rec->Name = CopyText(cursor, name.data(), name.size());
    rec->IecName = CopyText(cursor, iecName, iecName ? strlen(iecName) : 0);
    rec->AuxText = CopyText(cursor, auxText, auxText ? strlen(auxText) : 0);
    for (size_t i = 0; i < count; ++i) {
        const Member& m = members[i];
        copies[i].Name = CopyText(cursor, m.Name, strlen(m.Name));
        copies[i].Note = CopyText(cursor, m.Note, m.Note ? strlen(m.Note) : 0);
        copies[i].Type = m.Type;
        copies[i].Offset = m.Offset;
    }
    return rec;
}

// Appends rec to list and indexes it under its name (unless the name is indexed already).
// On allocation failure rec is freed and list and index stay as they were.
bool Insert(std::vector<void*>& list, std::unordered_map<std::string_view, VarType*>& index,
            VarType* rec) {
    try {
        if (InjectedFault()) throw std::bad_alloc();
        if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : list.size() * 2);
        if (InjectedFault()) throw std::bad_alloc();
        index.emplace(std::string_view(rec->Name), rec);
    } catch (const std::bad_alloc&) {
        free(rec);
        return false;
    }
    list.push_back(rec); // room reserved above: cannot throw
    return true;
}

VarType* Lookup(const std::unordered_map<std::string_view, VarType*>& index,
                std::string_view name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// The name of a length-limited lookup: len bytes, or up to a terminator found before.
std::string_view LimitedName(const char* name, int len) {
    if (len < 1) return std::string_view(name);
    const void* end = memchr(name, 0, size_t(len));
    return std::string_view(name, end ? size_t(static_cast<const char*>(end) - name) : size_t(len));
}

// Follows placeholders to the record they stand for; null when a placeholder of the chain
// is unresolved or the chain turns in a circle (more than maxSteps placeholders).
VarType* Unalias(VarType* type, size_t maxSteps) {
    for (size_t steps = 0; type && type->Class == CTagHandleType::ClassPlaceholder; ++steps) {
        if (steps > maxSteps) return nullptr;
        type = type->Alias;
    }
    return type;
}

bool IsReportedClass(unsigned cls) {
    return cls < CTagHandleType::ClassArray || cls == CTagHandleType::ClassNone;
}

} // namespace

CTagHandleType::CTagHandleType() = default;

CTagHandleType::~CTagHandleType() {
    for (void* rec : m_Types)
        free(rec);
    for (void* rec : m_Placeholders)
        free(rec);
}

// Appends a new declared record and binds the placeholder of its name, when still unbound,
// to the first declaration of the name: the record that lookups answer.
CTagHandleType::VarType* CTagHandleType::AddDeclared(VarType* rec) {
    if (!rec) return nullptr;
    rec->Index = u16(m_Types.size());
    if (!Insert(m_Types, m_TypeIndex, rec)) return nullptr;
    VarType* placeholder = Lookup(m_PlaceholderIndex, rec->Name);
    if (placeholder && !placeholder->Alias) placeholder->Alias = Lookup(m_TypeIndex, rec->Name);
    return rec;
}

CTagHandleType::VarType* CTagHandleType::AddPlaceholder(std::string_view name) {
    VarType* rec = MakeRecord(name, nullptr, nullptr, nullptr, 0);
    if (!rec) return nullptr;
    rec->Index = PlaceholderIndex;
    rec->Class = ClassPlaceholder;
    rec->Alias = nullptr;
    return Insert(m_Placeholders, m_PlaceholderIndex, rec) ? rec : nullptr;
}

CTagHandleType::VarType* CTagHandleType::NewVarBase(const char* name, const char* sizeText,
                                                    int baseType, const char* numberText,
                                                    const char* iecName, const char* auxText) {
    // Array, structure and placeholder codes need kind data that this call cannot give.
    bool elementary = (baseType >= 0 && baseType < ClassArray) || baseType == ClassNone ||
                      baseType == ClassUnknown;
    if (!name || !elementary || m_Types.size() >= MaxTypes) return nullptr;
    VarType* rec = MakeRecord(name, iecName, auxText, nullptr, 0);
    if (!rec) return nullptr;
    rec->Class = (unsigned char)baseType;
    rec->Size = ParseDecimal(sizeText);
    rec->Number = ParseDecimal(numberText);
    return AddDeclared(rec);
}

CTagHandleType::VarType* CTagHandleType::NewVarArray(const char* name, const char* sizeText,
                                                     const VarTypeArray* array, const char* iecName,
                                                     const char* auxText) {
    if (!name || !array || m_Types.size() >= MaxTypes) return nullptr;
    VarType* rec = MakeRecord(name, iecName, auxText, nullptr, 0);
    if (!rec) return nullptr;
    rec->Class = ClassArray;
    rec->Size = ParseDecimal(sizeText);
    rec->Array = *array;
    return AddDeclared(rec);
}

CTagHandleType::VarType* CTagHandleType::NewVarStructure(const char* name, const char* sizeText,
                                                         const VarTypeStruct* members,
                                                         const char* iecName, const char* auxText) {
    if (!members) return nullptr;
    return NewVarStructure(name, sizeText, members->Members, members->Count, iecName, auxText);
}

CTagHandleType::VarType* CTagHandleType::NewVarStructure(const char* name, const char* sizeText,
                                                         const Member* members, size_t count,
                                                         const char* iecName, const char* auxText) {
    if (!name || count > MaxMembers || (count && !members) || m_Types.size() >= MaxTypes)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        if (!members[i].Name) return nullptr;
    VarType* rec = MakeRecord(name, iecName, auxText, members, count);
    if (!rec) return nullptr;
    rec->Class = ClassStruct;
    rec->Size = ParseDecimal(sizeText);
    rec->Struct.Count = u16(count);
    rec->Struct.Members = reinterpret_cast<Member*>(rec + 1);
    return AddDeclared(rec);
}

CTagHandleType::VarType* CTagHandleType::NewVarUnknown(const char* name, int len) {
    if (!name) return nullptr;
    std::string_view key = LimitedName(name, len);
    if (VarType* found = Lookup(m_PlaceholderIndex, key)) return found;
    return AddPlaceholder(key);
}

CTagHandleType::VarType* CTagHandleType::FindType(const char* name, int create) {
    if (!name) return nullptr;
    std::string_view key(name);
    if (VarType* found = Lookup(m_TypeIndex, key)) return found;
    if (!create) return nullptr;
    if (VarType* found = Lookup(m_PlaceholderIndex, key)) return found;
    return AddPlaceholder(key);
}

CTagHandleType::VarType* CTagHandleType::FindType2(const char* name, int len) {
    if (!name) return nullptr;
    std::string_view key = LimitedName(name, len);
    if (VarType* found = Lookup(m_TypeIndex, key)) return found;
    if (VarType* found = Lookup(m_PlaceholderIndex, key)) return found;
    return AddPlaceholder(key);
}

void CTagHandleType::ResolveAlias(VarType* placeholder, VarType* target) {
    if (placeholder && placeholder->Class == ClassPlaceholder) placeholder->Alias = target;
}

void CTagHandleType::ResolveAllTypes() {
    size_t maxSteps = m_Placeholders.size();
    for (void* p : m_Types) {
        VarType* rec = static_cast<VarType*>(p);
        if (rec->Class == ClassArray) {
            rec->Array.Element = Unalias(rec->Array.Element, maxSteps);
        } else if (rec->Class == ClassStruct) {
            for (unsigned i = 0; i < rec->Struct.Count; ++i)
                rec->Struct.Members[i].Type = Unalias(rec->Struct.Members[i].Type, maxSteps);
        }
    }
}

int CTagHandleType::DoTravelType(const char* name, const char* typeName, void* ctx,
                                 TravelTypeFunc callback, const char* note) {
    VarType* start = FindType(typeName, 1);
    if (!start) return 0;
    const size_t maxSteps = m_Placeholders.size();

    // stack[d] is the structure whose members are walked at level d + 1.
    struct Frame {
        const VarType* type;
        unsigned next;
    } stack[MaxLevels];
    unsigned depth = 0;
    ParaTravelType para = {0, 0, name, note, nullptr, 0};
    int reports = 0;
    auto report = [&](const VarType* type) {
        para.Index = unsigned(++reports);
        para.Type = type;
        if (callback) callback(ctx, &para);
    };

    VarType* current = start;
    for (;;) {
        // Visit current at level depth: report it and find the structure to enter.
        const VarType* enter = nullptr;
        VarType* type = Unalias(current, maxSteps);
        if (type && IsReportedClass(type->Class)) {
            report(type);
        } else if (type && type->Class == ClassArray && type->Array.Element) {
            report(type);
            VarType* element = Unalias(type->Array.Element, maxSteps);
            if (element && element->Class == ClassStruct) enter = element;
        } else if (type && type->Class == ClassStruct && type->Struct.Count) {
            report(type);
            enter = type;
        }
        if (reports >= MaxReports) break;
        // A structure inside itself, or one level too deep, is reported but not entered.
        if (enter && enter->Struct.Count && depth + 1 < MaxLevels) {
            bool onPath = false;
            for (unsigned d = 0; d < depth && !onPath; ++d)
                onPath = stack[d].type == enter;
            if (!onPath) stack[depth++] = Frame{enter, 0};
        }
        // Next member, climbing out of finished structures.
        current = nullptr;
        while (depth > 0 && !current) {
            Frame& frame = stack[depth - 1];
            if (frame.next < frame.type->Struct.Count) {
                const Member& m = frame.type->Struct.Members[frame.next++];
                para.Level = depth;
                para.Name = m.Name;
                para.Note = m.Note;
                para.Offset = m.Offset;
                current = m.Type;
                if (!current) continue; // unresolved member: nothing to visit
            } else {
                --depth;
            }
        }
        if (!current) break;
    }
    return reports;
}

CTagHandleType::VarType* CTagHandleType::GetType(unsigned index) const {
    return index < m_Types.size() ? static_cast<VarType*>(m_Types[index]) : nullptr;
}

int CTagHandleType::GetTypeTotal() const {
    return int(m_Types.size());
}

std::vector<void*>* CTagHandleType::GetTypeList() {
    return &m_Types;
}

const wchar_t** CTagHandleType::PrepareNameCache(int codePage, const char* (*getText)(void*)) {
    return PrepareCache(m_Types, codePage, getText);
}

const wchar_t** CTagHandleType::PrepareCache(const std::vector<void*>& list, int codePage,
                                             const char* (*getText)(void*)) {
    if (!getText) return nullptr;
    // A converted text never has more characters than its source has bytes, so each text
    // gets room for its byte count plus the terminator.
    const size_t count = list.size();
    size_t pointerBytes = count * sizeof(wchar_t*);
    pointerBytes = (pointerBytes + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);
    size_t chars = 0;
    for (void* rec : list) {
        const char* text = getText(rec);
        if (text) chars += strlen(text) + 1;
    }
    if (InjectedFault()) return nullptr;
    // At least one pointer's worth, so that an empty list still gives a block.
    size_t bytes = pointerBytes + chars * sizeof(wchar_t);
    char* block = static_cast<char*>(malloc(bytes ? bytes : sizeof(wchar_t*)));
    if (!block) return nullptr;
    const wchar_t** pointers = reinterpret_cast<const wchar_t**>(block);
    wchar_t* cursor = reinterpret_cast<wchar_t*>(block + pointerBytes);
    for (size_t i = 0; i < count; ++i) {
        const char* text = getText(list[i]);
        pointers[i] = nullptr;
        if (!text) continue;
        size_t len = strlen(text);
        if (len + 1 > chars) continue; // getText answered differently this time
        chars -= len + 1;
        if (len == 0) {
            *cursor = 0;
            pointers[i] = cursor;
        } else if (len <= size_t(INT_MAX) && CTagLib::Multi2W(text, codePage, cursor, int(len))) {
            pointers[i] = cursor;
        }
        cursor += len + 1;
    }
    return pointers;
}
