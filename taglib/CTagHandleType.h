#pragma once

#include "CTagLib.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

// The type table of one tag source: declared types (elementary, array, structure) in
// declaration order, plus placeholders for names used before or without a declaration.
// It owns every record. Not copyable: records are owned by exactly one table.
// Nothing throws; failures are null (or 0) and leave both lists unchanged.
class TAGSYMBOLS_EXPORT CTagHandleType {
public:
    enum Class : unsigned char {
        ClassArray = 28,
        ClassStruct = 29,
        ClassPlaceholder = 30,
        ClassNone = 31,
        ClassUnknown = 32,
    };
    enum {
        MaxLevels = 30,       // a walk reports levels 0..MaxLevels-1
        MaxMembers = 0xFFFF,  // members of one structure
        MaxTypes = 0xFFFF,    // declared types (Index 0xFFFF marks a placeholder)
        MaxReports = 1 << 20, // reports of one walk
    };

    struct VarType;

    // Caller's description of an array type (also stored as the array's kind data).
    struct VarTypeArray {
        VarType* Element;
        unsigned char DimCount; // 1..3
        u16 Lower[3];
        u16 Upper[3];
    };

    struct Member {
        const char* Name;
        const char* Note; // may be null
        VarType* Type;
        unsigned Offset; // byte offset within the structure
    };

    // Caller's description of a structure: Count entries at Members (texts not copied yet).
    struct VarTypeStruct {
        u16 Count;
        const Member* Members;
    };

    // One heap block per type; texts and member entries live in the same block.
    struct VarType {
        u16 Index;           // position in the declared list; 0xFFFF for a placeholder
        const char* Name;    // key of all lookups
        const char* IecName; // display text, or null
        const char* AuxText; // second optional text, or null
        unsigned char Class; // base type code 0..27, or a Class value above
        unsigned Size;       // bytes
        union {
            unsigned Number;    // elementary types
            VarTypeArray Array; // ClassArray
            struct {
                u16 Count;
                Member* Members; // inside this block
            } Struct;            // ClassStruct
            VarType* Alias;      // ClassPlaceholder: the declared type, or null
        };
    };

    // Record handed to the DoTravelType callback.
    struct ParaTravelType {
        unsigned Level;      // depth below the walked variable
        unsigned Index;      // running number of the report, from 1
        const char* Name;    // variable name at level 0, else member name
        const char* Note;    // variable note at level 0, else member note
        const VarType* Type; // type reported
        unsigned Offset;     // 0 at level 0, else member offset
    };
    typedef int (*TravelTypeFunc)(void* ctx, const ParaTravelType* para);

    CTagHandleType();
    ~CTagHandleType();
    CTagHandleType(const CTagHandleType&) = delete;
    CTagHandleType& operator=(const CTagHandleType&) = delete;

    // Declared elementary type (baseType 0..27, 31 or 32); null for a null name, another
    // baseType, a full table or on allocation failure. Null texts give 0.
    VarType* NewVarBase(const char* name, const char* sizeText, int baseType,
                        const char* numberText, const char* iecName, const char* auxText);
    // Declared array type; null for a null name or array, or on allocation failure.
    VarType* NewVarArray(const char* name, const char* sizeText, const VarTypeArray* array,
                         const char* iecName, const char* auxText);
    // Declared structure type; null for a null name or description, a member without a
    // name, or on allocation failure.
    VarType* NewVarStructure(const char* name, const char* sizeText, const VarTypeStruct* members,
                             const char* iecName, const char* auxText);
    // As above from count entries; null as well when count exceeds MaxMembers.
    VarType* NewVarStructure(const char* name, const char* sizeText, const Member* members,
                             size_t count, const char* iecName, const char* auxText);
    // Placeholder named by the first len bytes (whole text when len < 1), existing or new;
    // null for a null name or on allocation failure.
    VarType* NewVarUnknown(const char* name, int len);
    // First declared record of that name, else (create != 0) the placeholder of that name,
    // made when missing; null when absent and create is 0, for a null name, or when out of
    // memory.
    VarType* FindType(const char* name, int create);
    // As FindType(.., 1) for the first len bytes (whole text when len < 1; a terminator
    // within them ends the name); null only for a null name or when out of memory.
    VarType* FindType2(const char* name, int len);
    // Sets the placeholder's Alias; nothing when it is null or not a placeholder.
    void ResolveAlias(VarType* placeholder, VarType* target);
    // Points array elements and members that are placeholders at their Alias (null when
    // the placeholder was never declared).
    void ResolveAllTypes();
    // Reports the variable and everything inside it, depth first; returns the number of
    // reports (0 for a null or undeclared type). callback may be null (reports counted).
    // Containers deeper than MaxLevels - 1 levels, or already on the current path, are
    // reported but not entered; the walk stops after MaxReports reports.
    int DoTravelType(const char* name, const char* typeName, void* ctx, TravelTypeFunc callback,
                     const char* note);
    VarType* GetType(unsigned index) const; // null when out of range
    int GetTypeTotal() const;               // number of declared types
    std::vector<void*>* GetTypeList();      // the declared list, never null
    // Block of one wide display text per declared type (by Index), texts behind the
    // pointers; caller frees with free(). Null on allocation failure or null getText.
    const wchar_t** PrepareNameCache(int codePage, const char* (*getText)(void*));
    // Same for any list of records: pointer i is getText(list[i]) converted from codePage,
    // null when that text is null or does not convert. Null on allocation failure or null
    // getText; an empty list gives a valid block without pointers.
    static const wchar_t** PrepareCache(const std::vector<void*>& list, int codePage,
                                        const char* (*getText)(void*));

private:
    typedef std::unordered_map<std::string_view, VarType*> NameIndex;

    VarType* AddDeclared(VarType* rec);
    VarType* AddPlaceholder(std::string_view name);

    std::vector<void*> m_Types;        // declared, by Index
    std::vector<void*> m_Placeholders; // referenced before (or without) declaration
    NameIndex m_TypeIndex;             // name -> first declared record of that name
    NameIndex m_PlaceholderIndex;      // name -> placeholder of that name
};
