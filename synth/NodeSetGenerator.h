/*
 * GenerateNodeSet picks one of two builders. Each appends the whole XML document to a single
 * string in document order and returns it; negative counts in the shape are treated as zero, and
 * the plain builder always writes at least one object. The realistic builder writes type nodes
 * first and instances second, using three lambdas that must run in sequence for each element: node
 * opens it, ref adds references, close ends it. Its only pseudo-random choice, each variable's
 * data type, comes from a fixed-seed generator, so a given shape always yields byte-identical
 * output.
 */
#pragma once

// Synthetic OPC UA NodeSet files for benchmarks and tools.
//
// The plain shape is P objects under the Objects folder with V variables each, linked
// both ways (forward HasComponent on the object, the inverse on the variable), or only
// from the variables' side (inverse HasComponent), as many servers write them.
//
// The realistic shape has the traits of files that servers and modelling tools export:
// a byte order mark, CR LF line ends and a licence comment; two namespaces; aliases and
// derived data types; object types, variable types, reference types and methods beside
// the instances; an object chain 11 levels deep and a folder with many sibling
// variables; string node ids with '.', '_' and '-' and numeric ones; data types given as
// aliases, as node ids and as names nobody declared; ArrayDimensions "0", "2,2", "3,2"
// and ValueRank from -3 to 3; references to nodes that are not in the file and
// reference kinds the loader does not follow; display names in several scripts.

#include <string>
#include <vector>

struct NodeSetShape {
    int objects = 1;          // plain: objects under the Objects folder
    int variables = 1000;     // plain: variables per object; realistic: variables in all
    bool realistic = false;   // the traits of real exports (objects is then ignored)
    int otherNodes = 4000;    // realistic: data types, types and methods beside the instances
    int descriptionBytes = 0; // realistic: length of each node's Description text (0: none)
    bool inverseOnly = false; // plain: references stated only by the children
};

// The realistic shape of a typical export: about 3.6 MB with 3,000 variables and 4,000
// other nodes.
inline NodeSetShape RealisticNodeSetShape() {
    NodeSetShape shape;
    shape.realistic = true;
    shape.variables = 3000;
    shape.otherNodes = 4000;
    return shape;
}

namespace nodesetgen {

inline std::string Num(long long n) {
    return std::to_string(n);
}

inline std::string PlainNodeSet(const NodeSetShape& shape) {
    // At least one object is written even when objects is zero or negative; a negative variable
    // count gives objects with no variables.
    const int objects = shape.objects > 0 ? shape.objects : 1;
    const int vars = shape.variables > 0 ? shape.variables : 0;
    std::string s;
    // Only a capacity hint, from about 420 bytes per variable; the string still grows if the
    // estimate is short.
    s.reserve(size_t(objects) * (size_t(vars) * 420 + 400) + 1024);
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<UANodeSet xmlns=\"http://opcfoundation.org/UA/2011/03/UANodeSet.xsd\">\n"
         "  <NamespaceUris>\n    <Uri>urn:tagsymbols:generated</Uri>\n  </NamespaceUris>\n"
         "  <Aliases>\n"
         "    <Alias Alias=\"Boolean\">i=1</Alias>\n"
         "    <Alias Alias=\"Int16\">i=4</Alias>\n"
         "    <Alias Alias=\"UInt16\">i=5</Alias>\n"
         "    <Alias Alias=\"Int32\">i=6</Alias>\n"
         "    <Alias Alias=\"Float\">i=10</Alias>\n"
         "    <Alias Alias=\"Double\">i=11</Alias>\n"
         "    <Alias Alias=\"String\">i=12</Alias>\n"
         "    <Alias Alias=\"Organizes\">i=35</Alias>\n"
         "    <Alias Alias=\"HasTypeDefinition\">i=40</Alias>\n"
         "    <Alias Alias=\"HasComponent\">i=47</Alias>\n"
         "  </Aliases>\n";
    // Data types cycle with v % 7, so Var_0 and Var_7 are Boolean and Var_8 is Int16.
    static const char* const kTypes[] = {"Boolean", "Int16",  "UInt16", "Int32",
                                         "Float",   "Double", "String"};
    for (int p = 0; p < objects; ++p) {
        // Variable ids extend the object's id, e.g. ns=1;s=Obj_2.Var_5, and the same string is
        // used on both sides of the HasComponent link.
        const std::string obj = "ns=1;s=Obj_" + Num(p);
        s += "  <UAObject NodeId=\"" + obj + "\" BrowseName=\"1:Obj_" + Num(p) + "\">\n";
        s += "    <DisplayName>Obj_" + Num(p) + "</DisplayName>\n    <References>\n";
        s += "      <Reference ReferenceType=\"HasTypeDefinition\">i=58</Reference>\n";
        s += "      <Reference ReferenceType=\"Organizes\" IsForward=\"false\">i=85</Reference>\n";
        // With inverseOnly this loop is skipped, so the object lists no children and only each
        // variable's inverse reference connects them.
        for (int v = 0; v < vars && !shape.inverseOnly; ++v)
            s += "      <Reference ReferenceType=\"HasComponent\">" + obj + ".Var_" + Num(v) +
                 "</Reference>\n";
        s += "    </References>\n  </UAObject>\n";
        for (int v = 0; v < vars; ++v) {
            s += "  <UAVariable NodeId=\"" + obj + ".Var_" + Num(v) + "\" BrowseName=\"1:Var_" +
                 Num(v) + "\" ParentNodeId=\"" + obj + "\" DataType=\"" + kTypes[v % 7] +
                 "\" AccessLevel=\"3\">\n";
            s += "    <DisplayName>Var_" + Num(v) + "</DisplayName>\n    <References>\n";
            s += "      <Reference ReferenceType=\"HasTypeDefinition\">i=63</Reference>\n";
            s += "      <Reference ReferenceType=\"HasComponent\" IsForward=\"false\">" + obj +
                 "</Reference>\n";
            s += "    </References>\n  </UAVariable>\n";
        }
    }
    s += "</UANodeSet>\n";
    return s;
}

// Small deterministic generator, so that every run makes the same file.
struct Lcg {
    // Fixed starting state, so every run draws the same sequence.
    unsigned long long state = 0x2545F4914F6CDD1DULL;
    unsigned Next(unsigned range) {
        // Unsigned arithmetic wraps modulo 2^64. The result uses bits 33 and up, reduced modulo
        // range, so Next(10) gives 0..9. A range of 0 is treated as 1 and yields 0 instead of
        // dividing by zero.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return unsigned((state >> 33) % (range ? range : 1));
    }
};

inline std::string RealisticNodeSet(const NodeSetShape& shape) {
    const int vars = shape.variables > 0 ? shape.variables : 0;
    const int others = shape.otherNodes > 0 ? shape.otherNodes : 0;
    const std::string nl = "\r\n";
    std::string desc;
    static const char kFiller[] = "Value reported by the controller of this station, updated "
                                  "on every change; see the machine manual for units and "
                                  "limits. ";
    // Repeats the filler until it reaches descriptionBytes, then cuts to the exact length, e.g. 10
    // gives "Value repo". Zero or negative leaves desc empty, and node then writes no Description.
    while (desc.size() < size_t(shape.descriptionBytes > 0 ? shape.descriptionBytes : 0))
        desc += kFiller;
    desc.resize(size_t(shape.descriptionBytes > 0 ? shape.descriptionBytes : 0));
    Lcg rnd;
    std::string s;
    s.reserve(size_t(vars) * 700 + size_t(others) * 600 + 8192);
    s += "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>" + nl;
    s += "<!--" + nl + " * Copyright (c) 2026 Example Machines Ltd." + nl + " *" + nl +
         " * Permission is hereby granted, free of charge, to any person obtaining a copy of" + nl +
         " * this information model, to use, copy, modify and distribute it, provided that" + nl +
         " * the above copyright notice and this permission notice appear in all copies." + nl +
         " * THE MODEL IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND." + nl + "-->" + nl;
    s += "<UANodeSet xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:uax=\"http://opcfoundation.org/UA/2008/02/Types.xsd\" "
         "LastModified=\"2026-01-15T08:00:00Z\" "
         "xmlns=\"http://opcfoundation.org/UA/2011/03/UANodeSet.xsd\">" +
         nl;
    s += "  <NamespaceUris>" + nl + "    <Uri>http://example.com/Machines/</Uri>" + nl +
         "    <Uri>http://example.com/Machines/Types/</Uri>" + nl + "  </NamespaceUris>" + nl;
    s += "  <Models>" + nl +
         "    <Model ModelUri=\"http://example.com/Machines/\" Version=\"1.2.0\" "
         "PublicationDate=\"2026-01-15T08:00:00Z\">" +
         nl +
         "      <RequiredModel ModelUri=\"http://opcfoundation.org/UA/\" Version=\"1.04.7\" />" +
         nl + "    </Model>" + nl + "  </Models>" + nl;
    static const char* const kAliases[][2] = {
        {"Boolean", "i=1"},
        {"SByte", "i=2"},
        {"Byte", "i=3"},
        {"Int16", "i=4"},
        {"UInt16", "i=5"},
        {"Int32", "i=6"},
        {"Int64", "i=8"},
        {"UInt64", "i=9"},
        {"Float", "i=10"},
        {"Double", "i=11"},
        {"String", "i=12"},
        {"DateTime", "i=13"},
        {"ByteString", "i=15"},
        {"LocalizedText", "i=21"},
        {"Organizes", "i=35"},
        {"HasModellingRule", "i=37"},
        {"HasTypeDefinition", "i=40"},
        {"HasSubtype", "i=45"},
        {"HasProperty", "i=46"},
        {"HasComponent", "i=47"},
        {"HasNotifier", "i=48"},
        {"HasOrderedComponent", "i=49"},
        {"SpeedType", "ns=2;i=3003"},
        {"CounterType", "ns=2;i=3004"},
        {"Argument", "i=296"},
        {"EUInformation", "i=887"},
    };
    s += "  <Aliases>" + nl;
    for (const auto& a : kAliases)
        s += std::string("    <Alias Alias=\"") + a[0] + "\">" + a[1] + "</Alias>" + nl;
    s += "  </Aliases>" + nl;

    // Opens an element and its References block. Each call must be followed by ref calls and one
    // close with the same kind, or the XML is left unbalanced.
    auto node = [&](const char* kind, const std::string& id, const std::string& browse,
                    const std::string& display, const std::string& attrs) {
        s += std::string("  <") + kind + " NodeId=\"" + id + "\" BrowseName=\"" + browse + "\"" +
             attrs + ">" + nl;
        s += "    <DisplayName>" + display + "</DisplayName>" + nl;
        if (!desc.empty()) s += "    <Description>" + desc + "</Description>" + nl;
        s += "    <References>" + nl;
    };
    // forward 1 omits IsForward (the forward default), 0 writes false and 2 writes an explicit
    // true.
    auto ref = [&](const char* type, const std::string& target, int forward) {
        s += std::string("      <Reference ReferenceType=\"") + type + "\"";
        if (forward == 0) s += " IsForward=\"false\"";
        if (forward == 2) s += " IsForward=\"true\"";
        s += ">" + target + "</Reference>" + nl;
    };
    // tail goes between </References> and the closing tag; Definition, InverseName and Value
    // elements are placed there.
    auto close = [&](const char* kind, const std::string& tail) {
        s += "    </References>" + nl + tail + "  </" + kind + ">" + nl;
    };

    // ---- Types and methods (the nodes the tag tree does not show) -----------------
    const int dataTypes = others * 15 / 100;
    const int objectTypes = others * 10 / 100;
    const int refTypes = others * 2 / 100;
    const int varTypes = others * 3 / 100;
    // With 4000 others the split is 600 data types, 400 object types, 80 reference types, 120
    // variable types and 2800 methods. Methods take the remainder, so the integer rounding never
    // loses nodes.
    const int methods = others - dataTypes - objectTypes - refTypes - varTypes;
    for (int k = 0; k < dataTypes; ++k) {
        // Data type ids start at ns=2;i=3000; the first four get fixed names and the rest get
        // DataType_k.
        std::string id = "ns=2;i=" + Num(3000 + k);
        static const char* const kNames[] = {"SpeedType", "CounterType", "ModeEnum", "Recipe"};
        std::string name = k < 4 ? kNames[k] : "DataType_" + Num(k);
        node("UADataType", id, "2:" + name, name, "");
        // derived numbers, enumerations and structures
        const char* super = k % 4 == 0 ? "i=11" : k % 4 == 1 ? "i=7" : k % 4 == 2 ? "i=29" : "i=22";
        // The supertype rotates with k % 4. k % 4 == 2 gets a Definition whose Fields carry Values
        // 0..3, and k % 4 == 3 gets one with i=11 typed Fields plus a HasEncoding reference.
        ref("HasSubtype", super, 0);
        if (k % 4 == 3) ref("HasEncoding", "ns=2;i=" + Num(9000 + k), 1);
        std::string def;
        if (k % 4 >= 2) {
            def = "    <Definition Name=\"2:" + name + "\">" + nl;
            for (int f = 0; f < 4; ++f)
                def +=
                    "      <Field Name=\"Field" + Num(f) + "\" " +
                    (k % 4 == 2 ? "Value=\"" + Num(f) + "\"" : std::string("DataType=\"i=11\"")) +
                    " />" + nl;
            def += "    </Definition>" + nl;
        }
        close("UADataType", def);
    }
    for (int k = 0; k < refTypes; ++k) {
        node("UAReferenceType", "ns=2;i=" + Num(4000 + k), "2:Feeds_" + Num(k), "Feeds_" + Num(k),
             "");
        ref("HasSubtype", "i=33", 0);
        // Reference types are subtypes of i=33 and carry an InverseName as their tail.
        close("UAReferenceType", "    <InverseName>FedBy_" + Num(k) + "</InverseName>" + nl);
    }
    for (int k = 0; k < varTypes; ++k) {
        node("UAVariableType", "ns=2;i=" + Num(4500 + k), "2:AnalogSignal_" + Num(k),
             "AnalogSignal_" + Num(k), " DataType=\"Double\" ValueRank=\"-2\"");
        ref("HasSubtype", "i=63", 0);
        close("UAVariableType", "");
    }
    for (int k = 0; k < objectTypes; ++k) {
        node("UAObjectType", "ns=2;i=" + Num(1000 + k), "2:StationType_" + Num(k),
             "StationType_" + Num(k), "");
        // Object types form one subtype chain: type 0 derives from i=58 and each later type from
        // the one before.
        ref("HasSubtype", k ? "ns=2;i=" + Num(1000 + k - 1) : std::string("i=58"), 0);
        // Methods are dealt round-robin: type k lists methods k, k + objectTypes, and so on, e.g.
        // with 400 types, type 5 owns 5, 405 and 805. The owner computed for each method below
        // uses the same modulo, so both sides of the link agree.
        for (int m = k; m < methods; m += objectTypes)
            ref("HasComponent", "ns=2;i=" + Num(7000 + m), 1);
        close("UAObjectType", "");
    }
    for (int m = 0; m < methods; ++m) {
        // With no object types the owner falls back to ns=2;i=1000, an id this function then never
        // writes.
        std::string owner = "ns=2;i=" + Num(1000 + (objectTypes ? m % objectTypes : 0));
        node("UAMethod", "ns=2;i=" + Num(7000 + m), "2:Start_" + Num(m), "Start",
             " ParentNodeId=\"" + owner + "\"");
        ref("HasModellingRule", "i=78", 1);
        ref("HasProperty", "ns=2;i=" + Num(20000 + m), 1); // arguments not in the file
        ref("HasComponent", owner, 0);
        close("UAMethod", "");
    }

    // ---- Instances -------------------------------------------------------------------
    // Plant (top, through an inverse Organizes on itself) holds an 11-level chain
    // Plant/Area/Line-1/Cell_1/.../Unit_8 and a Signals folder with half of the variables
    // as siblings; the rest is spread over the chain's levels.
    static const char* const kScripts[] = {"Température", "Скорость", "速度",
                                           "Δruck-Wert",  "回転数",   "Ölstand"};
    const int depth = 11;
    std::vector<std::string> chain;
    chain.push_back("ns=1;s=Plant");
    chain.push_back("ns=1;s=Plant.Area_North");
    chain.push_back("ns=1;s=Plant.Area_North.Line-1");
    // Levels 3 to 10 extend the previous id, e.g. chain[3] is
    // ns=1;s=Plant.Area_North.Line-1.Unit_1 and chain[10] ends in .Unit_8.
    for (int d = 3; d < depth; ++d)
        chain.push_back(chain.back() + ".Unit_" + Num(d - 2));
    const std::string signals = "ns=1;i=5000";
    // With 3000 variables, 0..1499 sit in the Signals folder and 1500..2999 on the chain.
    const int inFolder = vars / 2;
    // Variable v belongs to the folder (v < inFolder) or to a chain level.
    auto owner = [&](int v) -> const std::string& {
        // Chain variables go to level v % 11, e.g. v = 1501 lands on chain[5]. Returning a
        // reference works because signals and chain outlive every call.
        return v < inFolder ? signals : chain[size_t(v % depth)];
    };
    auto varId = [&](int v) {
        // Every fifth variable (v % 5 == 4) gets a numeric id, e.g. v = 9 gives ns=1;i=100009; the
        // others get string ids. The parent's forward reference and the variable's own NodeId both
        // come from this lambda, so they always match.
        if (v % 5 == 4) return "ns=1;i=" + Num(100000 + v);
        if (v < inFolder) return "ns=1;s=Signals.Speed_" + Num(v);
        return owner(v) + ".Speed_" + Num(v);
    };
    for (int d = 0; d < depth; ++d) {
        // Level 0 takes the text after '=' (Plant); deeper levels take the text after the last
        // '.', e.g. Line-1 or Unit_3.
        std::string name = chain[size_t(d)].substr(chain[size_t(d)].rfind(d ? '.' : '=') + 1);
        node("UAObject", chain[size_t(d)], "1:" + name, name,
             d ? " ParentNodeId=\"" + chain[size_t(d) - 1] + "\"" : std::string());
        // Levels below the top use ns=2;i=1000+d, the id range of the object types written above;
        // the top uses i=61.
        ref("HasTypeDefinition", d ? "ns=2;i=" + Num(1000 + d) : std::string("i=61"), 1);
        if (d == 0) {
            // Only the top links upward, to i=85 by an inverse Organizes. It also gets an
            // explicit-forward HasNotifier and its Organizes link to the Signals folder.
            ref("Organizes", "i=85", 0);
            ref("HasNotifier", chain[1], 2);
            ref("Organizes", signals, 1);
        } else {
            ref("HasComponent", chain[size_t(d) - 1], 0);
            // Alarms.d nodes are never written, so these references point at absent nodes.
            ref("HasEventSource", "ns=1;s=Alarms." + Num(d), 1);
        }
        if (d + 1 < depth) ref("HasComponent", chain[size_t(d) + 1], 1);
        // Missing.Node_d is never written either, so each level also refers to an absent node.
        ref("HasOrderedComponent", "ns=1;s=Missing.Node_" + Num(d), 1);
        // Scans all chain variables once per level and picks those with v % depth == d, as owner
        // does. v % 3 == 0 gets HasProperty, which matches the inverse reference the variable
        // itself writes.
        for (int v = inFolder; v < vars; ++v)
            if (v % depth == d) ref(v % 3 ? "HasComponent" : "HasProperty", varId(v), 1);
        close("UAObject", "");
    }
    // The folder's inverse Organizes to Plant pairs with Plant's forward one.
    node("UAObject", signals, "1:Signals", "Signals", " ParentNodeId=\"ns=1;s=Plant\"");
    ref("HasTypeDefinition", "i=61", 1);
    ref("Organizes", "ns=1;s=Plant", 0);
    for (int v = 0; v < inFolder; ++v)
        ref("HasComponent", varId(v), 1);
    close("UAObject", "");

    for (int v = 0; v < vars; ++v) {
        static const char* const kTypes[] = {"Double", "Int32",        "Boolean",   "Float",
                                             "i=11",   "ns=2;i=3003",  "SpeedType", "UInt32",
                                             "String", "LocalizedText"};
        // rnd is drawn only here, one value per variable in order, so the type sequence depends
        // only on the variable count.
        std::string type = kTypes[rnd.Next(10)];
        std::string attrs = " ParentNodeId=\"" + owner(v) + "\" DataType=\"" + type + "\"";
        std::string value =
            "    <Value>" + nl + "      <uax:Double>0</uax:Double>" + nl + "    </Value>" + nl;
        // v % 12 picks ValueRank and ArrayDimensions, e.g. v = 14 gives rank 2 with "2,2".
        // Remainders 0 and 11 fall to the scalar default.
        switch (v % 12) {
        case 1:
            attrs += " ValueRank=\"1\" ArrayDimensions=\"0\"";
            break;
        case 2:
            attrs += " ValueRank=\"2\" ArrayDimensions=\"2,2\"";
            break;
        case 3:
            attrs += " ValueRank=\"2\" ArrayDimensions=\"3,2\"";
            break;
        case 4:
            attrs += " ValueRank=\"1\"";
            break;
        case 5:
            attrs += " ValueRank=\"-2\"";
            break;
        case 6:
            attrs += " ValueRank=\"-3\"";
            break;
        case 7:
            attrs += " ValueRank=\"0\"";
            break;
        case 8:
            attrs += " ValueRank=\"3\" ArrayDimensions=\"2,2,2\"";
            break;
        case 9:
            attrs += " ValueRank=\"1\" ArrayDimensions=\"8\"";
            break;
        case 10:
            attrs += " ValueRank=\"1\" ArrayDimensions=\"0\"";
            break;
        default:
            attrs += " ValueRank=\"-1\"";
            break;
        }
        attrs += " AccessLevel=\"3\" UserAccessLevel=\"3\"";
        // Every seventh variable starting at v = 3 takes a name from kScripts, cycling by v / 7,
        // e.g. v = 10 gives kScripts[1] + "_10".
        std::string display =
            v % 7 == 3 ? std::string(kScripts[(v / 7) % 6]) + "_" + Num(v) : "Speed_" + Num(v);
        node("UAVariable", varId(v), "1:" + display, display, attrs);
        // Every fourth variable, starting at v = 0, uses variable type ns=2;i=4500..4502 chosen by
        // v % 3; the rest use i=63.
        ref("HasTypeDefinition", v % 4 ? "i=63" : "ns=2;i=" + Num(4500 + (v % 3)), 1);
        ref(v % 3 ? "HasComponent" : "HasProperty", owner(v), 0);
        if (v % 9 == 0) ref("HasProperty", "ns=1;s=EngineeringUnits_" + Num(v), 1);
        // Variables with v % 3 == 0, the HasProperty ones, get no Value element.
        close("UAVariable", v % 3 ? value : std::string());
    }
    s += "</UANodeSet>" + nl;
    return s;
}

} // namespace nodesetgen

inline std::string GenerateNodeSet(const NodeSetShape& shape) {
    // Only realistic decides the builder; fields meant for the other builder are ignored.
    return shape.realistic ? nodesetgen::RealisticNodeSet(shape) : nodesetgen::PlainNodeSet(shape);
}
