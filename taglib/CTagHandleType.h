#pragma once

#include "CTagLib.h"

#include <vector>

// The type table of one tag source: declared types (elementary, array, structure) in
// declaration order, plus placeholders for names used before or without a declaration.
// It owns every record. Not copyable: records are owned by exactly one table.
class TAGSYMBOLS_EXPORT CTagHandleType {
public:
    enum Class : unsigned char {
        ClassArray = 28,
        ClassStruct = 29,
        ClassPlaceholder = 30,
        ClassNone = 31,
        ClassUnknown = 32,
    };
    enum { MaxLevels = 30, MaxMembers = 0xFFFF };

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
            } Struct;          // ClassStruct
            VarType* Alias;    // ClassPlaceholder: the declared type, or null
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

    // Declared record, appended to the declared list; null on allocation failure.
    VarType* NewVarBase(const char* name, const char* sizeText, int baseType,
                        const char* numberText, const char* iecName, const char* auxText);
    VarType* NewVarArray(const char* name, const char* sizeText, const VarTypeArray* array,
                         const char* iecName, const char* auxText);
    VarType* NewVarStructure(const char* name, const char* sizeText, const VarTypeStruct* members,
                             const char* iecName, const char* auxText);
    // Placeholder of that name (existing or new); null on allocation failure.
    VarType* NewVarUnknown(const char* name, int len);
    // Declared or (create != 0) placeholder record; null when absent and create is 0.
    VarType* FindType(const char* name, int create);
    // Record named by the first len bytes (whole text when len < 1); null only when out
    // of memory.
    VarType* FindType2(const char* name, int len);
    void ResolveAlias(VarType* placeholder, VarType* target);
    void ResolveAllTypes();
    // Reports the variable and everything inside it; returns the number of reports.
    int DoTravelType(const char* name, const char* typeName, void* ctx, TravelTypeFunc callback,
                     const char* note);
    VarType* GetType(unsigned index) const; // null when out of range
    int GetTypeTotal() const;
    std::vector<void*>* GetTypeList();
    // Block of one wide display text per declared type (by Index), texts behind the
    // pointers; caller frees with free(). Null on allocation failure.
    const wchar_t** PrepareNameCache(int codePage, const char* (*getText)(void*));
    static const wchar_t** PrepareCache(const std::vector<void*>& list, int codePage,
                                        const char* (*getText)(void*));

private:
    std::vector<void*> m_Types;        // declared, by Index
    std::vector<void*> m_Placeholders; // referenced before (or without) declaration
};
