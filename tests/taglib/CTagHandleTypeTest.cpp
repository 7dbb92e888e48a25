/*
 * Exercises a type table that records elementary, array and structure declarations, binds forward
 * references through named placeholders, walks a type's members and reports each to a callback,
 * and converts per-record texts into a wide-character cache. The Base, Array and Struct helpers
 * wrap the three declaration calls with fixed size texts, so each test reads as a small type
 * library. Declarations take consecutive indexes from 0. A lookup that creates a placeholder is
 * bound once a type of that name is declared, and ResolveAllTypes then swaps placeholder
 * references inside arrays and structures for the bound type. A fault countdown makes allocation
 * steps fail one at a time to check that failed operations leave the table as it was.
 */
#include "CTagHandleType.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace internal {
// The failure test sets this to n before an operation and reads it back: a value of 0 afterwards
// means the n-th allocation step was made to fail. The test resets it to 0 before the table is
// used again.
extern int g_TypeTableFaultCountdown;
}

namespace {

typedef CTagHandleType::VarType VarType;
typedef CTagHandleType::Member Member;

// Class codes that NewVarBase accepts as elementary; the tests only need two distinct ones.
const int kInt = 8, kReal = 14;

// The size text is parsed as a decimal into Size, and the null number text leaves Number at 0, so
// helper-made records differ only by name and class.
VarType* Base(CTagHandleType& t, const char* name, int code = kInt, const char* size = "2") {
    return t.NewVarBase(name, size, code, nullptr, nullptr, nullptr);
}

// The element may be a placeholder from FindType(..., 1); the array keeps that pointer until
// ResolveAllTypes replaces it with the placeholder's bound type.
VarType* Array(CTagHandleType& t, const char* name, VarType* element, u16 lower = 0,
               u16 upper = 9) {
    CTagHandleType::VarTypeArray a = {element, 1, {lower, 0, 0}, {upper, 0, 0}};
    return t.NewVarArray(name, "20", &a, nullptr, nullptr);
}

// An empty vector passes a count of 0, which is accepted (the "Empty" structure), whereas the
// descriptor overload with a count of 2 and null members is refused.
VarType* Struct(CTagHandleType& t, const char* name, const std::vector<Member>& members) {
    return t.NewVarStructure(name, "8", members.data(), members.size(), nullptr, nullptr);
}

// ---- Declaring ---------------------------------------------------------------------------

TEST(CTagHandleTypeDeclare, RecordsCopyTextsAndTakeTheNextIndex) {
    CTagHandleType t;
    char name[] = "MyInt", iec[] = "INT", aux[] = "aux", memberName[] = "x", note[] = "a note";
    // The third argument "3" becomes Number, and the last argument becomes AuxText.
    VarType* base = t.NewVarBase(name, "2", kInt, "3", iec, aux);
    // Two dimensions, [1..5] and [2..6]; the unused third slot of each bound stays 0.
    CTagHandleType::VarTypeArray arr = {base, 2, {1, 2, 0}, {5, 6, 0}};
    VarType* array = t.NewVarArray("Arr", "50", &arr, "ARRAY [1..5, 2..6] OF INT", nullptr);
    Member m = {memberName, note, base, 4};
    CTagHandleType::VarTypeStruct desc = {1, &m};
    VarType* strct = t.NewVarStructure("S", "6", &desc, nullptr, nullptr);
    ASSERT_TRUE(base && array && strct);
    // The record owns its texts: the caller's buffers may change afterwards.
    memset(name, 'X', 5), memset(iec, 'X', 3), memset(memberName, 'X', 1), memset(note, 'X', 6);

    // Indexes follow declaration order across all three kinds: base 0, array 1, structure 2.
    EXPECT_EQ(0, base->Index);
    EXPECT_STREQ("MyInt", base->Name);
    EXPECT_STREQ("INT", base->IecName);
    EXPECT_STREQ("aux", base->AuxText);
    EXPECT_EQ(kInt, base->Class);
    EXPECT_EQ(2u, base->Size);
    EXPECT_EQ(3u, base->Number);

    EXPECT_EQ(1, array->Index);
    EXPECT_EQ(CTagHandleType::ClassArray, array->Class);
    EXPECT_EQ(50u, array->Size);
    EXPECT_EQ(nullptr, array->AuxText);
    EXPECT_EQ(base, array->Array.Element);
    EXPECT_EQ(2, array->Array.DimCount);
    EXPECT_EQ(2, array->Array.Lower[1]);
    EXPECT_EQ(6, array->Array.Upper[1]);

    EXPECT_EQ(2, strct->Index);
    EXPECT_EQ(CTagHandleType::ClassStruct, strct->Class);
    EXPECT_EQ(nullptr, strct->IecName);
    ASSERT_EQ(1, strct->Struct.Count);
    EXPECT_STREQ("x", strct->Struct.Members[0].Name);
    EXPECT_STREQ("a note", strct->Struct.Members[0].Note);
    EXPECT_EQ(base, strct->Struct.Members[0].Type);
    EXPECT_EQ(4u, strct->Struct.Members[0].Offset);

    // Only declared records count, and GetType just past the last index returns null.
    EXPECT_EQ(3, t.GetTypeTotal());
    EXPECT_EQ(strct, t.GetType(2));
    EXPECT_EQ(nullptr, t.GetType(3));
    EXPECT_EQ(3u, t.GetTypeList()->size());
}

// Size and Number share one rule: leading whitespace and a plus sign are skipped, digits are read
// up to the first non-digit, null, empty, non-digit and negative texts give 0, and values past 32
// bits clamp to UINT_MAX.
TEST(CTagHandleTypeDeclare, DecimalTexts) {
    const struct {
        const char* text;
        unsigned value;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"12", 12},
        {" 7", 7},
        {"\t\n 8 ", 8},
        {"12abc", 12},
        {"abc", 0},
        {"-4", 0},
        {"+5", 5},
        {"4294967295", UINT_MAX},
        {"99999999999999999999", UINT_MAX},
    };
    for (const auto& c : cases) {
        CTagHandleType t;
        VarType* rec = t.NewVarBase("T", c.text, kInt, c.text, nullptr, nullptr);
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(c.value, rec->Size) << (c.text ? c.text : "(null)");
        EXPECT_EQ(c.value, rec->Number) << (c.text ? c.text : "(null)");
    }
}

TEST(CTagHandleTypeDeclare, RefusedDeclarationsChangeNothing) {
    CTagHandleType t;
    Base(t, "First");
    Member noName = {nullptr, nullptr, nullptr, 0};
    CTagHandleType::VarTypeStruct noMembers = {2, nullptr};
    // Elementary declarations cannot claim a container class: the walk would read kind
    // data that is not there.
    for (int code : {-1, 28, 29, 30, 33, 255})
        EXPECT_EQ(nullptr, t.NewVarBase("B", "1", code, nullptr, nullptr, nullptr)) << code;
    // A null name, a null array descriptor, a null structure descriptor, a descriptor with two
    // null members and a member without a name are each refused.
    EXPECT_EQ(nullptr, t.NewVarBase(nullptr, "1", kInt, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, t.NewVarArray("A", "1", nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, t.NewVarStructure("S", "1", nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, t.NewVarStructure("S", "1", &noMembers, nullptr, nullptr));
    EXPECT_EQ(nullptr, t.NewVarStructure("S", "1", &noName, 1, nullptr, nullptr));
    // Only "First" is counted, and no refused name became findable.
    EXPECT_EQ(1, t.GetTypeTotal());
    EXPECT_EQ(nullptr, t.FindType("B", 0));
    EXPECT_EQ(nullptr, t.FindType("S", 0));
    // Codes 31 (no type) and 32 (unknown) are elementary as far as the table goes.
    EXPECT_NE(nullptr, t.NewVarBase("N", "0", 31, nullptr, nullptr, nullptr));
    EXPECT_NE(nullptr, t.NewVarBase("U", "0", 32, nullptr, nullptr, nullptr));
}

TEST(CTagHandleTypeDeclare, MemberCountLimit) {
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    std::vector<Member> members(CTagHandleType::MaxMembers + 1, Member{"m", nullptr, i, 0});
    EXPECT_EQ(nullptr,
              t.NewVarStructure("TooBig", "0", members.data(), members.size(), nullptr, nullptr));
    EXPECT_EQ(1, t.GetTypeTotal());
    VarType* big =
        t.NewVarStructure("Big", "0", members.data(), members.size() - 1, nullptr, nullptr);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0xFFFF, big->Struct.Count);
    // A walk reports the variable plus one report per member, so 0xFFFF members make 0x10000
    // reports.
    EXPECT_EQ(0xFFFF, t.DoTravelType("v", "Big", nullptr, nullptr, nullptr) - 1);
}

TEST(CTagHandleTypeDeclare, DeclaredTypeLimitKeepsIndexesDistinctFromPlaceholders) {
    CTagHandleType t;
    for (int n = 0; n < CTagHandleType::MaxTypes; ++n)
        ASSERT_NE(nullptr, Base(t, std::to_string(n).c_str())) << n;
    // The last accepted index is 0xFFFE, which keeps 0xFFFF free for the index every placeholder
    // carries.
    EXPECT_EQ(0xFFFE, t.GetType(0xFFFE)->Index);
    EXPECT_EQ(nullptr, Base(t, "OneTooMany"));
    EXPECT_EQ(nullptr, Struct(t, "OneTooMany", {}));
    EXPECT_EQ(CTagHandleType::MaxTypes, t.GetTypeTotal());
}

// ---- Placeholders and lookups ------------------------------------------------------------

TEST(CTagHandleTypePlaceholder, FindTypeMakesOnePlaceholderPerName) {
    CTagHandleType t;
    EXPECT_EQ(nullptr, t.FindType("Later", 0));
    // With a create flag of 0, FindType only looks. With 1, it makes a placeholder once, and later
    // lookups by any of the three calls return that same record.
    VarType* p = t.FindType("Later", 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p, t.FindType("Later", 1));
    EXPECT_EQ(p, t.FindType2("Later", 0));
    EXPECT_EQ(p, t.NewVarUnknown("Later", 0));
    // A placeholder never satisfies a plain lookup, even after it has been created.
    EXPECT_EQ(nullptr, t.FindType("Later", 0)); // placeholders are not declared types
    EXPECT_EQ(0xFFFF, p->Index);
    EXPECT_EQ(CTagHandleType::ClassPlaceholder, p->Class);
    EXPECT_EQ(0u, p->Size);
    EXPECT_EQ(nullptr, p->Alias);
    EXPECT_EQ(nullptr, p->IecName);
    EXPECT_STREQ("Later", p->Name);
    // Placeholders are not counted by GetTypeTotal.
    EXPECT_EQ(0, t.GetTypeTotal());
    EXPECT_EQ(nullptr, t.FindType(nullptr, 1));
    EXPECT_EQ(nullptr, t.FindType2(nullptr, 3));
    EXPECT_EQ(nullptr, t.NewVarUnknown(nullptr, 0));

    // The declaration binds the placeholder and takes over the lookups.
    VarType* declared = Base(t, "Later");
    // Declaring a name sets the existing placeholder's Alias to the new record.
    EXPECT_EQ(declared, p->Alias);
    EXPECT_EQ(declared, t.FindType("Later", 0));
    EXPECT_EQ(declared, t.FindType2("Later", 0));
    // NewVarUnknown looks at placeholders only.
    EXPECT_EQ(p, t.NewVarUnknown("Later", 0));
    // Case matters.
    EXPECT_EQ(nullptr, t.FindType("later", 0));
}

TEST(CTagHandleTypePlaceholder, FirstDeclarationOfANameWins) {
    CTagHandleType t;
    VarType* p = t.FindType("Dup", 1);
    VarType* first = Base(t, "Dup", kInt);
    // The duplicate is still stored and counted with index 1, but lookups keep returning the first
    // record.
    VarType* second = Base(t, "Dup", kReal);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1, second->Index);
    EXPECT_EQ(first, t.FindType("Dup", 0));
    // References made before the declarations agree with those made after.
    EXPECT_EQ(first, p->Alias);
}

TEST(CTagHandleTypePlaceholder, LengthLimitedNames) {
    CTagHandleType t;
    VarType* motor = Base(t, "Motor");
    VarType* motorT = Base(t, "Motor_T");
    // A positive len takes that many characters of the text, while 0 or a negative len takes the
    // whole text. For example, ("Motor_T", 5) finds "Motor", and ("Motor_T", 4) asks for "Moto",
    // which is not declared, so a placeholder is made.
    const struct {
        const char* text;
        int len;
        VarType* expected; // null: a new placeholder named `name`
        const char* name;
    } cases[] = {
        {"Motor_T", 5, motor, nullptr},
        {"Motor_T", 0, motorT, nullptr},
        {"Motor_T", -3, motorT, nullptr},
        {"Motor_T", 7, motorT, nullptr},
        {"Motor_T", 4, nullptr, "Moto"},
        {"Motor\0_T", 8, motor, nullptr}, // a terminator inside ends the name
        {"Mo", 0, nullptr, "Mo"},
    };
    for (const auto& c : cases) {
        VarType* found = t.FindType2(c.text, c.len);
        ASSERT_NE(nullptr, found) << c.text << "/" << c.len;
        if (c.expected) {
            EXPECT_EQ(c.expected, found) << c.text << "/" << c.len;
        } else {
            EXPECT_EQ(CTagHandleType::ClassPlaceholder, found->Class);
            EXPECT_STREQ(c.name, found->Name);
            EXPECT_EQ(found, t.NewVarUnknown(c.name, 0));
            // Passing the full text with the cut length finds the same placeholder, so the stored
            // name is the cut prefix.
            EXPECT_EQ(found, t.NewVarUnknown(c.text, int(strlen(c.name))));
        }
    }
    // None of the lookups declared anything.
    EXPECT_EQ(2, t.GetTypeTotal());
    // NewVarUnknown makes a placeholder even where a declared type has the name.
    VarType* p = t.NewVarUnknown("Motor_T", 5);
    EXPECT_EQ(CTagHandleType::ClassPlaceholder, p->Class);
    // The length 5 cuts "Motor_T" to "Motor", which becomes a placeholder although "Motor" is
    // declared.
    EXPECT_STREQ("Motor", p->Name);
}

TEST(CTagHandleTypePlaceholder, ResolveAllTypesBindsUsesBeforeDeclaration) {
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    VarType* early = t.FindType("Point", 1);
    VarType* never = t.FindType("Missing", 1);
    VarType* arr = Array(t, "Points", early);
    VarType* line = Struct(t, "Line",
                           {{"a", nullptr, early, 0},
                            {"b", nullptr, t.FindType("Point", 1), 4},
                            {"c", nullptr, never, 8},
                            {"d", nullptr, i, 12}});
    VarType* lost = Array(t, "Lost", never);
    VarType* point = Struct(t, "Point", {{"x", nullptr, i, 0}, {"y", nullptr, i, 2}});
    ASSERT_TRUE(arr && line && lost && point);
    // Point's declaration has already bound early, but arr and line still point at early itself.
    EXPECT_EQ(point, early->Alias);
    // Each array element and structure member that points at a placeholder is replaced by that
    // placeholder's Alias; Missing has none, so its uses become null.
    t.ResolveAllTypes();
    EXPECT_EQ(point, arr->Array.Element);
    EXPECT_EQ(point, line->Struct.Members[0].Type);
    EXPECT_EQ(point, line->Struct.Members[1].Type);
    EXPECT_EQ(nullptr, line->Struct.Members[2].Type); // never declared
    EXPECT_EQ(i, line->Struct.Members[3].Type);
    EXPECT_EQ(nullptr, lost->Array.Element);
    // Placeholders stay in their list.
    EXPECT_EQ(early, t.NewVarUnknown("Point", 0));
    // Resolving does not remove placeholders: the create lookup returns the old record.
    EXPECT_EQ(never, t.FindType("Missing", 1));
}

TEST(CTagHandleTypePlaceholder, ResolveAliasAndPlaceholderCircles) {
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    VarType* a = t.FindType("A", 1);
    VarType* b = t.FindType("B", 1);
    // The first argument must be a placeholder, so this call changes nothing on i.
    t.ResolveAlias(i, a); // not a placeholder: nothing
    EXPECT_EQ(0u, i->Number);
    t.ResolveAlias(nullptr, i);
    t.ResolveAlias(a, b);
    // A and B now alias each other, forming a circle that reaches no declared type.
    t.ResolveAlias(b, a);
    VarType* s = Struct(t, "S", {{"loop", nullptr, a, 0}, {"v", nullptr, i, 2}});
    // Before ResolveAllTypes the walk follows aliases itself and must leave the circle.
    EXPECT_EQ(2, t.DoTravelType("var", "S", nullptr, nullptr, nullptr));
    // The circle from A reaches no declared type, so not even the variable is reported.
    EXPECT_EQ(0, t.DoTravelType("var", "A", nullptr, nullptr, nullptr));
    t.ResolveAllTypes();
    // A member whose alias chain never reaches a declared type is set to null.
    EXPECT_EQ(nullptr, s->Struct.Members[0].Type);
    // A chain that ends at a declared type is followed to it.
    t.ResolveAlias(b, i);
    // A now reaches INT through B, so the variable is reported once.
    EXPECT_EQ(1, t.DoTravelType("var", "A", nullptr, nullptr, nullptr));
}

// The index must answer exactly as a linear search over both lists would: the first
// declared record of the name, else the first placeholder, else a new placeholder.
TEST(CTagHandleTypePlaceholder, IndexAgreesWithLinearSearch) {
    CTagHandleType t;
    std::vector<VarType*> placeholders; // the table's placeholder list, in order
    auto linear = [](const std::vector<VarType*>& list, const std::string& name) -> VarType* {
        for (VarType* rec : list)
            if (name == rec->Name) return rec;
        return nullptr;
    };
    auto declared = [&]() {
        std::vector<VarType*> list;
        for (void* p : *t.GetTypeList())
            list.push_back(static_cast<VarType*>(p));
        return list;
    };
    // A fixed seed repeats the same sequence on every run. Names of 1 to 3 characters from "ab_"
    // collide often over 4000 steps, so every lookup path meets existing names.
    std::mt19937 rng(20240611);
    auto randomName = [&]() {
        std::string s(1 + rng() % 3, 'a');
        for (char& c : s)
            c = "ab_"[rng() % 3];
        return s;
    };
    for (int step = 0; step < 4000; ++step) {
        std::string name = randomName();
        std::string text = name + randomName(); // for the length-limited calls
        VarType* expectDeclared = linear(declared(), name);
        VarType* expectPlaceholder = linear(placeholders, name);
        VarType* got = nullptr;
        // Five operations: declare, plain lookup, create lookup, length-limited lookup and
        // placeholder-only lookup.
        switch (rng() % 5) {
        case 0: {
            VarType* rec = Base(t, name.c_str());
            ASSERT_NE(nullptr, rec);
            EXPECT_EQ(declared().back(), rec);
            // The placeholder stays bound to the first declared record of its name; the new record
            // counts only when it is that first record.
            if (expectPlaceholder) {
                EXPECT_EQ(expectDeclared ? expectDeclared : rec, expectPlaceholder->Alias);
            }
            continue;
        }
        case 1:
            EXPECT_EQ(expectDeclared, t.FindType(name.c_str(), 0)) << name;
            continue;
        case 2:
            got = t.FindType(name.c_str(), 1);
            break;
        case 3:
            got = t.FindType2(text.c_str(), int(name.size()));
            break;
        case 4:
            got = t.NewVarUnknown(text.c_str(), int(name.size()));
            // NewVarUnknown ignores declared records, so only the placeholder mirror decides the
            // expectation.
            expectDeclared = nullptr;
            break;
        }
        ASSERT_NE(nullptr, got);
        if (expectDeclared) {
            EXPECT_EQ(expectDeclared, got) << name;
        } else if (expectPlaceholder) {
            EXPECT_EQ(expectPlaceholder, got) << name;
        } else {
            EXPECT_EQ(CTagHandleType::ClassPlaceholder, got->Class);
            EXPECT_EQ(name, got->Name);
            // Appending keeps the mirror in creation order, so later steps expect the earliest
            // placeholder of a name.
            placeholders.push_back(got);
        }
    }
}

// ---- The type walk -----------------------------------------------------------------------

typedef std::tuple<unsigned, unsigned, std::string, std::string, std::string, unsigned> Report;

// Appends one tuple per report and records a null name or note as "(null)", so whole sequences
// compare with EXPECT_EQ.
int Record(void* ctx, const CTagHandleType::ParaTravelType* p) {
    auto* out = static_cast<std::vector<Report>*>(ctx);
    out->emplace_back(p->Level, p->Index, p->Name ? p->Name : "(null)",
                      p->Note ? p->Note : "(null)", p->Type->Name, p->Offset);
    return 1; // the answer is ignored
}

std::vector<Report> Walk(CTagHandleType& t, const char* type, const char* note = nullptr) {
    std::vector<Report> reports;
    int n = t.DoTravelType("var", type, &reports, Record, note);
    // The walk's return value must equal the number of callbacks made.
    EXPECT_EQ(int(reports.size()), n) << type;
    return reports;
}

// A small type library with a forward reference, shared by the report-sequence cases.
class CTagHandleTypeWalk : public ::testing::Test {
protected:
    // Inner is referenced through Inners before it is declared, Leaf is referenced from Inner
    // before it is declared, and Missing is never declared. ResolveAllTypes at the end replaces
    // these placeholder references.
    void SetUp() override {
        VarType* i = Base(t, "INT");
        VarType* r = Base(t, "REAL", kReal, "4");
        t.NewVarBase("NONE", "0", CTagHandleType::ClassNone, nullptr, nullptr, nullptr);
        VarType* unknown = Base(t, "WEIRD", CTagHandleType::ClassUnknown);
        VarType* empty = Struct(t, "Empty", {});
        Array(t, "Ints", i);
        Array(t, "Empties", empty);
        // A single dimension [0..1] whose element is the Ints array.
        CTagHandleType::VarTypeArray nested = {t.FindType("Ints", 0), 1, {0}, {1}};
        t.NewVarArray("IntsOfInts", "0", &nested, nullptr, nullptr);
        // Inner is used before it is declared.
        VarType* inners = Array(t, "Inners", t.FindType("Inner", 1), 1, 3);
        Struct(t, "Outer",
               {{"x", "x note", i, 0},
                {"y", nullptr, inners, 2},
                {"w", nullptr, unknown, 30},
                {"m", nullptr, t.FindType("Missing", 1), 32},
                {"e", nullptr, empty, 34},
                {"v", "v note", r, 40}});
        Struct(t, "Inner", {{"z", "z note", r, 4}, {"in", nullptr, t.FindType("Leaf", 1), 8}});
        Struct(t, "Leaf", {{"q", nullptr, i, 6}});
        t.ResolveAllTypes();
    }
    CTagHandleType t;
};

TEST_F(CTagHandleTypeWalk, ReportSequences) {
    const struct {
        const char* type;
        std::vector<Report> expected;
    } cases[] = {
        {"INT", {{0, 1, "var", "note", "INT", 0}}},
        {"NONE", {{0, 1, "var", "note", "NONE", 0}}},
        {"WEIRD", {}},
        {"Empty", {}},                                // a structure without members
        {"Ints", {{0, 1, "var", "note", "Ints", 0}}}, // elements are not reported
        {"IntsOfInts", {{0, 1, "var", "note", "IntsOfInts", 0}}},
        {"Empties", {{0, 1, "var", "note", "Empties", 0}}},
        {"Missing", {}}, // never declared
        {"NoSuchType", {}},
        {"Leaf", {{0, 1, "var", "note", "Leaf", 0}, {1, 2, "q", "(null)", "INT", 6}}},
        {"Outer",
         {{0, 1, "var", "note", "Outer", 0},
          {1, 2, "x", "x note", "INT", 0},
          {1, 3, "y", "(null)", "Inners", 2}, // the element structure itself is skipped
          {2, 4, "z", "z note", "REAL", 4},
          {2, 5, "in", "(null)", "Leaf", 8},
          {3, 6, "q", "(null)", "INT", 6},
          // back up: unknown, unresolved and empty members report nothing
          {1, 7, "v", "v note", "REAL", 40}}},
    };
    // Each report holds its level below the variable, a running index from 1, the member name and
    // note, the type name and the offset. Arrays are reported but their elements are not, except
    // that an array of structures reports the element's members one level down, as y at level 1
    // then z and in at level 2. ClassUnknown types report nothing, not even as the variable.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Walk(t, c.type, "note")) << c.type;
}

TEST_F(CTagHandleTypeWalk, NullTextsAndNoCallback) {
    std::vector<Report> reports;
    // A null variable name reaches the callback as null.
    EXPECT_EQ(1, t.DoTravelType(nullptr, "INT", &reports, Record, nullptr));
    EXPECT_EQ(Report(0, 1, "(null)", "(null)", "INT", 0), reports.at(0));
    EXPECT_EQ(0, t.DoTravelType("var", nullptr, &reports, Record, nullptr));
    // Without a callback the walk still counts all 7 reports of Outer.
    EXPECT_EQ(7, t.DoTravelType("var", "Outer", nullptr, nullptr, nullptr));
}

TEST(CTagHandleTypeWalkGuard, TypesInsideThemselvesAreReportedButNotEntered) {
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    Struct(t, "Self", {{"a", nullptr, i, 0}, {"self", nullptr, t.FindType("Self", 1), 2}});
    Struct(t, "ViaArray", {{"arr", nullptr, Array(t, "Arr", t.FindType("ViaArray", 1)), 0}});
    Struct(t, "A", {{"b", nullptr, t.FindType("B", 1), 0}});
    Struct(t, "B", {{"a", nullptr, t.FindType("A", 1), 0}, {"i", nullptr, i, 4}});
    Struct(t, "Fan",
           {{"p", nullptr, t.FindType("Fan", 1), 0},
            {"q", nullptr, t.FindType("Fan", 1), 0},
            {"r", nullptr, t.FindType("Fan", 1), 0}});
    t.ResolveAllTypes();
    const struct {
        const char* type;
        std::vector<Report> expected;
    } cases[] = {
        {"Self",
         {{0, 1, "var", "(null)", "Self", 0},
          {1, 2, "a", "(null)", "INT", 0},
          {1, 3, "self", "(null)", "Self", 2}}},
        {"ViaArray", {{0, 1, "var", "(null)", "ViaArray", 0}, {1, 2, "arr", "(null)", "Arr", 0}}},
        {"A",
         {{0, 1, "var", "(null)", "A", 0},
          {1, 2, "b", "(null)", "B", 0},
          {2, 3, "a", "(null)", "A", 0},
          {2, 4, "i", "(null)", "INT", 4}}},
        {"Fan",
         {{0, 1, "var", "(null)", "Fan", 0},
          {1, 2, "p", "(null)", "Fan", 0},
          {1, 3, "q", "(null)", "Fan", 0},
          {1, 4, "r", "(null)", "Fan", 0}}},
    };
    // A member whose type is already being walked on the current path is reported but not entered.
    // So Self reports self once, and A goes into B and reports a at level 2 without going back
    // into A. The guard applies per member, so all three Fan members are reported.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Walk(t, c.type)) << c.type;
}

TEST(CTagHandleTypeWalkGuard, DeepNestingStopsAtTheLevelLimit) {
    // L0 { m : L1 }, ..., L44 { m : L45 }, L45 { v : INT }
    CTagHandleType t;
    const int depth = 45;
    VarType* i = Base(t, "INT");
    for (int n = 0; n < depth; ++n) {
        std::string next = "L" + std::to_string(n + 1);
        Struct(t, ("L" + std::to_string(n)).c_str(),
               {{"m", nullptr, t.FindType(next.c_str(), 1), 0}});
    }
    Struct(t, ("L" + std::to_string(depth)).c_str(), {{"v", nullptr, i, 0}});
    t.ResolveAllTypes();
    std::vector<Report> reports = Walk(t, "L0");
    // Reports run from level 0 to MaxLevels-1. L29 is reported at the last level, so with 30
    // reports its member m is refused.
    ASSERT_EQ(size_t(CTagHandleType::MaxLevels), reports.size());
    for (size_t n = 0; n < reports.size(); ++n)
        EXPECT_EQ(n, std::get<0>(reports[n]));
    EXPECT_EQ("L29", std::get<4>(reports.back())); // reported, its members refused
    // A walk that starts lower reaches the leaf.
    EXPECT_EQ("INT", std::get<4>(Walk(t, "L20").back()));
}

TEST(CTagHandleTypeWalkGuard, ExponentialFanOutIsCapped) {
    // T0 { a : T1, b : T1 } ... T24 { a : INT, b : INT }: 2^26 - 1 reports without a cap.
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    VarType* below = i;
    // The structures are built from the bottom up with declared members, so no placeholders are
    // needed. A walk of Tk makes 2^(26-k)-1 reports.
    for (int n = 24; n >= 0; --n)
        below = Struct(t, ("T" + std::to_string(n)).c_str(),
                       {{"a", nullptr, below, 0}, {"b", nullptr, below, 4}});
    int calls = 0;
    auto count = [](void* ctx, const CTagHandleType::ParaTravelType*) {
        return ++*static_cast<int*>(ctx);
    };
    // The walk stops at MaxReports, returns the cap and has called back exactly that many times.
    EXPECT_EQ(int(CTagHandleType::MaxReports), t.DoTravelType("v", "T0", &calls, count, nullptr));
    EXPECT_EQ(int(CTagHandleType::MaxReports), calls);
    // T15 makes 2^11-1 = 2047 reports, which is under the cap, so the count is exact.
    EXPECT_EQ((1 << 11) - 1, t.DoTravelType("v", "T15", nullptr, nullptr, nullptr));
}

// ---- Name cache --------------------------------------------------------------------------

const char* IecOrName(void* rec) {
    // Text selector for the cache: IecName when set, otherwise Name.
    const VarType* t = static_cast<const VarType*>(rec);
    return t->IecName ? t->IecName : t->Name;
}
const char* AuxOnly(void* rec) {
    return static_cast<const VarType*>(rec)->AuxText;
}

TEST(CTagHandleTypeCache, NameCacheByIndex) {
    const struct {
        int codePage;
        const char* text; // null: no text
        const wchar_t* expected;
    } cases[] = {
        {65001, "INT", L"INT"},
        {65001,
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         L"Gr\u00F6\u00DFe"},
        {65001, "\xE2\x82\xAC \xF0\x9F\x98\x80", L"\u20AC \U0001F600"},
        {65001, "bad \xFF", L"bad \uFFFD"},
        {0, "\xE9t\xE9", L"\u00E9t\u00E9"},
        {0, "\x80", L"\u20AC"},
        {65001, "", L""},
        {65001, nullptr, nullptr},
    };
    // Sets the code page that PrepareNameCache uses when it is given 0. With it, the byte 0x80
    // becomes the euro sign.
    CTagLib::SetAnsiCodePage(1252);
    for (int cp : {0, 65001}) {
        CTagHandleType t;
        std::vector<const wchar_t*> expected;
        for (const auto& c : cases) {
            // Each pass keeps the cases of its own code page. The null-text case has no code page
            // check, so it appears in both passes.
            if (c.codePage != cp && c.text) continue;
            ASSERT_NE(nullptr, t.NewVarBase("T", "1", kInt, nullptr, nullptr, c.text));
            expected.push_back(c.expected);
        }
        // Slot n holds the converted text of declared record n, or null where the selector returns
        // null. An invalid byte becomes U+FFFD.
        const wchar_t** cache = t.PrepareNameCache(cp, AuxOnly);
        ASSERT_NE(nullptr, cache);
        for (size_t n = 0; n < expected.size(); ++n) {
            if (!expected[n]) {
                EXPECT_EQ(nullptr, cache[n]) << cp << "/" << n;
                continue;
            }
            ASSERT_NE(nullptr, cache[n]) << cp << "/" << n;
            EXPECT_STREQ(expected[n], cache[n]) << cp << "/" << n;
            // Each non-null slot must be aligned for wchar_t.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(cache[n]) % alignof(wchar_t));
        }
        // One free releases the whole cache.
        free(cache);
    }
}

TEST(CTagHandleTypeCache, DisplayTextsOfALoadedTable) {
    CTagHandleType t;
    VarType* i = Base(t, "INT");
    t.NewVarArray("Arr", "20", nullptr, nullptr, nullptr); // refused, leaves no slot
    CTagHandleType::VarTypeArray a = {i, 1, {0}, {9}};
    t.NewVarArray("Arr", "20", &a, "ARRAY [0..9] OF INT", nullptr);
    t.FindType("OnlyReferenced", 1); // placeholders get no slot
    const wchar_t** cache = t.PrepareNameCache(65001, IecOrName);
    ASSERT_NE(nullptr, cache);
    EXPECT_STREQ(L"INT", cache[0]);
    // Slot 1 is the accepted Arr, because the refused call took no index.
    EXPECT_STREQ(L"ARRAY [0..9] OF INT", cache[1]);
    free(cache);
}

TEST(CTagHandleTypeCache, AnyListAndEmptyLists) {
    std::vector<void*> none;
    // PrepareCache is static and works on any list of void pointers with a selector. An empty list
    // gives a non-null block.
    const wchar_t** empty = CTagHandleType::PrepareCache(none, 65001, IecOrName);
    EXPECT_NE(nullptr, empty); // an empty block, not a failure
    free(empty);
    CTagHandleType t;
    empty = t.PrepareNameCache(65001, IecOrName);
    EXPECT_NE(nullptr, empty);
    free(empty);
    // A null selector gives null.
    EXPECT_EQ(nullptr, t.PrepareNameCache(65001, nullptr));

    // Records of any kind: here plain texts.
    std::vector<std::string> texts = {"one", std::string(3000, 'x'), "three"};
    std::vector<void*> list;
    for (std::string& s : texts)
        list.push_back(&s);
    const wchar_t** cache = CTagHandleType::PrepareCache(
        list, 65001, [](void* p) { return static_cast<std::string*>(p)->c_str(); });
    ASSERT_NE(nullptr, cache);
    EXPECT_STREQ(L"one", cache[0]);
    EXPECT_EQ(std::wstring(3000, L'x'), cache[1]);
    EXPECT_STREQ(L"three", cache[2]);
    free(cache);
}

// ---- Allocation failures -----------------------------------------------------------------

// Fails the n-th allocation step of each operation in turn, for n = 1, 2, ...: every
// operation either succeeds or returns null with the table as it was before.
TEST(CTagHandleTypeFailure, FailedAllocationsLeaveTheTableUnchanged) {
    typedef VarType* (*Op)(CTagHandleType&);
    const struct {
        const char* what;
        Op op;
        const char* name; // the name the operation adds
    } ops[] = {
        {"base", [](CTagHandleType& t) { return Base(t, "New"); }, "New"},
        {"array", [](CTagHandleType& t) { return Array(t, "New", t.FindType("INT", 0)); }, "New"},
        {"struct",
         [](CTagHandleType& t) {
             return Struct(t, "New", {{"m", "n", t.FindType("INT", 0), 0}});
         },
         "New"},
        {"placeholder", [](CTagHandleType& t) { return t.FindType("Ref", 1); }, "Ref"},
        {"placeholder2", [](CTagHandleType& t) { return t.FindType2("Ref2x", 4); }, "Ref2"},
        {"unknown", [](CTagHandleType& t) { return t.NewVarUnknown("INT", 0); }, "INT"},
    };
    for (const auto& op : ops) {
        // n grows until the operation completes with the countdown unspent, so every allocation
        // step of every operation gets one run in which it fails.
        for (int n = 1;; ++n) {
            CTagHandleType t;
            VarType* i = Base(t, "INT");
            // INT plus 15 fillers make 16 records, so a retried declaration must land at index 16.
            for (int k = 0; k < 15; ++k)
                Base(t, ("Fill" + std::to_string(k)).c_str());
            VarType* pending = t.FindType("Pending", 1);
            internal::g_TypeTableFaultCountdown = n;
            VarType* got = op.op(t);
            bool faulted = internal::g_TypeTableFaultCountdown == 0;
            internal::g_TypeTableFaultCountdown = 0;
            if (!faulted) {
                ASSERT_NE(nullptr, got) << op.what;
                break; // the operation needs fewer than n steps
            }
            SCOPED_TRACE(std::string(op.what) + " step " + std::to_string(n));
            EXPECT_EQ(nullptr, got);
            EXPECT_EQ(16, t.GetTypeTotal());
            EXPECT_EQ(i, t.FindType("INT", 0));
            // For "unknown" the added name is INT, which the declared INT keeps, so the absence
            // check is skipped.
            if (std::string(op.name) != "INT") {
                EXPECT_EQ(nullptr, t.FindType(op.name, 0));
            }
            EXPECT_EQ(pending, t.FindType("Pending", 1));
            // The same operation succeeds afterwards and lands where it should.
            VarType* again = op.op(t);
            ASSERT_NE(nullptr, again);
            EXPECT_STREQ(op.name, again->Name);
            if (again->Class != CTagHandleType::ClassPlaceholder) {
                EXPECT_EQ(16, again->Index);
                EXPECT_EQ(again, t.FindType(op.name, 0));
            } else {
                EXPECT_EQ(again, t.NewVarUnknown(op.name, 0));
            }
        }
    }
    CTagHandleType t;
    Base(t, "INT");
    // Failing the cache's first allocation step makes PrepareNameCache return null.
    internal::g_TypeTableFaultCountdown = 1;
    EXPECT_EQ(nullptr, t.PrepareNameCache(65001, IecOrName));
    internal::g_TypeTableFaultCountdown = 0;
}

} // namespace
