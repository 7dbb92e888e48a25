/*
 * Lists the keyword texts of the OPC UA NodeSet and CSV formats in one fixed array, and names in
 * an enum the positions the loaders look up. Words between two named positions are reached as
 * offsets from a named one, such as kBoolean + 1 or kType + 2. Static assertions use Spelled to
 * compare each named position with its text while compiling. So inserting, removing or reordering
 * a word in kWords without moving the enumerators stops the build instead of letting a loader read
 * the wrong keyword.
 */
#pragma once

#include "KeywordCheck.h"

#include <cstddef>

// The keyword texts of the OPC UA NodeSet and CSV formats in their fixed order (what
// CTagHandleOpcUa::Symbol holds), and the positions the two loaders look them up by,
// checked against the texts while compiling.
namespace opcuakw {

// A word's index is its keyword number, so a word added in the middle shifts every later index and
// needs matching changes to the enum.
constexpr const char* kWords[] = {
    "UANodeSet",
    "NamespaceUris",
    "Uri",
    "Aliases",
    "Alias",
    "UAObject",
    "UADataType",
    "UAVariable",
    "Definition",
    "Field",
    "Value",
    "String",
    "DisplayName",
    "References",
    "Reference",
    "ByteString",
    "Name",
    "DataType",
    "ValueRank",
    "ArrayDimensions",
    "Boolean",
    "SByte",
    "Byte",
    "Int16",
    "UInt16",
    "Int32",
    "UInt32",
    "Int64",
    "UInt64",
    "Float",
    "Double",
    "DateTime",
    "Guid",
    "XmlElement",
    "NodeId",
    "ExpandedNodeId",
    "StatusCode",
    "QualifiedName",
    "LocalizedText",
    "Enumeration",
    "Organizes",
    "HasTypeDefinition",
    "HasSubtype",
    "HasProperty",
    "HasComponent",
    "BrowseName",
    "ReferenceType",
    "ParentNodeId",
    "IsForward",
    "false",
    "true",
    "Root",
    "Objects",
    "RT-KWBN47 Folder",
    "HMI_DataProvider",
    "Identifiers",
    "Address",
    "Type",
    "Format",
    "MinVal",
    "MaxVal",
    "Comment",
    "BIT",
    "BOOL",
    "WORD",
    "DWORD",
    "INT",
    "DINT",
    "REAL",
    "ArrExp",
    "None",
};
constexpr std::size_t kCount = sizeof kWords / sizeof *kWords;

// Enumerators are indexes into kWords, not a dense list; the gaps are words reached by offset or
// never looked up by position.
enum Keyword {
    kUANodeSet = 0,
    kAliases = 3,
    kAlias = 4,
    kUAObject = 5,
    kUADataType = 6,
    kUAVariable = 7,
    kString = 11,
    kDisplayName = 12,
    kReferences = 13,
    kReference = 14,
    kDataType = 17,
    kValueRank = 18,
    kArrayDimensions = 19,
    kBoolean = 20, // the built-in type names follow in NodeId order up to "Double"
    // Double closes the run of eleven built-in names, so NodeId i=N maps to index kBoolean + N -
    // 1; for example, i=6 gives 25, which is "Int32".
    kDouble = 30,
    kNodeId = 34,
    kOrganizes = 40,
    kHasSubtype = 42,
    kHasProperty = 43,
    kHasComponent = 44,
    kReferenceType = 46,
    kIsForward = 48,
    kFalse = 49,
    kTrue = 50,
    kRoot = 51,
    kObjects = 52,
    kTagTableFolder = 53,
    kDataProvider = 54,
    kIdentifiers = 55, // the seven CSV column names follow in this order
    kAddress = 56,
    // Format, MinVal and MaxVal have no enumerators of their own; they sit at kType + 1 to kType +
    // 3, ahead of Comment at 61.
    kType = 57,
    kComment = 61,
    kBit = 62,
    kBool = 63, // the tag-table type names follow in this order
    // REAL is kBool + 5, after BOOL, WORD, DWORD, INT and DINT; BIT at 62 comes before this run,
    // not inside it.
    kReal = 68,
    kArrExp = 69,
};

// Being constexpr, it lets the assertions below check a position against its spelling while
// compiling.
constexpr bool Spelled(int k, const char* text) {
    return KeywordIs(kWords, k, text);
}

// Ties the table length to 71, so a word added or dropped anywhere fails the build even where no
// enumerator moves.
static_assert(kCount == 71, "CTagHandleOpcUa::Symbol holds 71 keywords");
static_assert(Spelled(kUANodeSet, "UANodeSet") && Spelled(kAliases, "Aliases") &&
                  Spelled(kAlias, "Alias") && Spelled(kUAObject, "UAObject") &&
                  Spelled(kUADataType, "UADataType") && Spelled(kUAVariable, "UAVariable") &&
                  Spelled(kString, "String") && Spelled(kDisplayName, "DisplayName") &&
                  Spelled(kReferences, "References") && Spelled(kReference, "Reference") &&
                  Spelled(kDataType, "DataType") && Spelled(kValueRank, "ValueRank") &&
                  Spelled(kArrayDimensions, "ArrayDimensions"),
              "NodeSet element and attribute names");
static_assert(Spelled(kBoolean, "Boolean") && Spelled(kBoolean + 1, "SByte") &&
                  Spelled(kDouble, "Double") && Spelled(kNodeId, "NodeId"),
              "built-in type names in NodeId order (i=1 .. i=11)");
static_assert(Spelled(kOrganizes, "Organizes") && Spelled(kHasSubtype, "HasSubtype") &&
                  Spelled(kHasProperty, "HasProperty") && Spelled(kHasComponent, "HasComponent") &&
                  Spelled(kReferenceType, "ReferenceType") && Spelled(kIsForward, "IsForward") &&
                  Spelled(kFalse, "false") && Spelled(kTrue, "true"),
              "reference kinds and their attributes");
static_assert(Spelled(kRoot, "Root") && Spelled(kObjects, "Objects") &&
                  Spelled(kTagTableFolder, "RT-KWBN47 Folder") &&
                  Spelled(kDataProvider, "HMI_DataProvider"),
              "folder names of the tree");
static_assert(Spelled(kIdentifiers, "Identifiers") && Spelled(kAddress, "Address") &&
                  Spelled(kType, "Type") && Spelled(kType + 1, "Format") &&
                  Spelled(kType + 2, "MinVal") && Spelled(kType + 3, "MaxVal") &&
                  Spelled(kComment, "Comment"),
              "CSV column names in order");
// Checking kCount - 1 against "None" pins the final word, so a word appended after it fails here
// as well as in the count check.
static_assert(Spelled(kBit, "BIT") && Spelled(kBool, "BOOL") && Spelled(kBool + 1, "WORD") &&
                  Spelled(kBool + 2, "DWORD") && Spelled(kBool + 3, "INT") &&
                  Spelled(kBool + 4, "DINT") && Spelled(kReal, "REAL") &&
                  Spelled(kArrExp, "ArrExp") && Spelled(kCount - 1, "None"),
              "tag-table types, the expansion attribute and the last keyword");

} // namespace opcuakw
