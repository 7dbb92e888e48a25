/*
 * GenerateSymbolFile writes a fixed header and type list, which declares five elementary types,
 * the T_ST_Axis structure and the T_ARR_Axis array of it. It then writes a node list with one
 * folder per program holding that program's variables, and each variable refers only to those
 * declared type names. A running index across all programs, not the per-program one, decides each
 * variable's type and comment. The pattern therefore continues unbroken from one program to the
 * next.
 */
#pragma once

// Synthetic CODESYS symbol configurations for benchmarks and tools: N variables spread
// over P programs, with elementary variables, structures, arrays of structures and
// comments, in the layout a CODESYS export uses.

#include <string>

struct SymbolFileShape {
    int variables = 1000; // variables in all programs together
    int programs = 1;     // programs (folders under the application)
    int structEvery = 8;  // every n-th variable is a structure (0: none)
    int arrayEvery = 20;  // every n-th variable is an array of structures (0: none)
    int commentEvery = 3; // every n-th variable has a comment (0: none)
};

inline std::string GenerateSymbolFile(const SymbolFileShape& shape) {
    static const char* const kElementary[] = {"T_BOOL", "T_INT", "T_DINT", "T_REAL", "T_STRING"};
    std::string s;
    s.reserve(size_t(shape.variables > 0 ? shape.variables : 0) * 110 + 4096);
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<Symbolconfiguration xmlns=\"http://www.3s-software.com/schemas/"
         "Symbolconfiguration.xsd\">\n"
         "  <Header>\n"
         "    <Version>3.5.16.0</Version>\n"
         "    <ProjectInfo name=\"Generated\" devicename=\"Device\" appname=\"Application\" "
         "devType=\"CODESYS Control for Linux SL\" />\n"
         "  </Header>\n"
         "  <TypeList>\n"
         "    <TypeSimple name=\"T_BOOL\" size=\"1\" swapsize=\"0\" typeclass=\"Bool\" "
         "iecname=\"BOOL\" />\n"
         "    <TypeSimple name=\"T_INT\" size=\"2\" swapsize=\"2\" typeclass=\"Int\" "
         "iecname=\"INT\" />\n"
         "    <TypeSimple name=\"T_DINT\" size=\"4\" swapsize=\"4\" typeclass=\"DInt\" "
         "iecname=\"DINT\" />\n"
         "    <TypeSimple name=\"T_REAL\" size=\"4\" swapsize=\"4\" typeclass=\"Real\" "
         "iecname=\"REAL\" />\n"
         "    <TypeSimple name=\"T_STRING\" size=\"81\" swapsize=\"0\" typeclass=\"String\" "
         "iecname=\"STRING\" />\n"
         "    <TypeUserDef name=\"T_ST_Axis\" size=\"16\" swapsize=\"0\" typeclass=\"Userdef\" "
         "pouclass=\"STRUCTURE\" iecname=\"ST_Axis\">\n"
         "      <UserDefElement iecname=\"position\" type=\"T_REAL\" byteoffset=\"0\" "
         "vartype=\"VAR\">\n"
         "        <Comment> Actual position in mm </Comment>\n"
         "      </UserDefElement>\n"
         "      <UserDefElement iecname=\"velocity\" type=\"T_REAL\" byteoffset=\"4\" "
         "vartype=\"VAR\" />\n"
         "      <UserDefElement iecname=\"state\" type=\"T_INT\" byteoffset=\"8\" "
         "vartype=\"VAR\" />\n"
         "      <UserDefElement iecname=\"enabled\" type=\"T_BOOL\" byteoffset=\"10\" "
         "vartype=\"VAR\" />\n"
         "    </TypeUserDef>\n"
         "    <TypeArray name=\"T_ARR_Axis\" size=\"128\" swapsize=\"0\" typeclass=\"Array\" "
         "iecname=\"ARRAY [1..8] OF ST_Axis\" basetype=\"T_ST_Axis\">\n"
         "      <ArrayDim minrange=\"1\" maxrange=\"8\" />\n"
         "    </TypeArray>\n"
         "  </TypeList>\n"
         "  <NodeList>\n"
         "    <Node name=\"Application\">\n";
    // Programs are clamped to at least one. The variable count is not clamped, and a negative
    // count gives empty programs.
    int programs = shape.programs > 0 ? shape.programs : 1;
    int done = 0;
    for (int p = 0; p < programs; ++p) {
        // The remainder goes one each to the first programs, e.g. 10 variables over 3 programs
        // gives 4, 3, 3.
        int count = shape.variables / programs + (p < shape.variables % programs ? 1 : 0);
        s += "      <Node name=\"PRG_" + std::to_string(p) + "\">\n";
        // i numbers names within a program, so var_0 repeats in every program, while done counts
        // across all programs.
        for (int i = 0; i < count; ++i, ++done) {
            const char* type = kElementary[done % 5];
            // The array test runs first, so it wins when both match. With the defaults, done = 7
            // is a structure and done = 19 an array, and done = 39 is an array even though 39 % 8
            // is also 7.
            if (shape.arrayEvery > 0 && done % shape.arrayEvery == shape.arrayEvery - 1)
                type = "T_ARR_Axis";
            else if (shape.structEvery > 0 && done % shape.structEvery == shape.structEvery - 1)
                type = "T_ST_Axis";
            s += "        <Node name=\"var_" + std::to_string(i) + "\" type=\"";
            s += type;
            s += "\" access=\"ReadWrite\"";
            // Commented variables get an opening and a closing tag around the Comment, the others
            // a self-closing tag. done = 0 always gets a comment when commentEvery is positive.
            if (shape.commentEvery > 0 && done % shape.commentEvery == 0) {
                s += ">\n          <Comment> Variable " + std::to_string(done) +
                     " of the line </Comment>\n        </Node>\n";
            } else {
                s += " />\n";
            }
        }
        s += "      </Node>\n";
    }
    s += "    </Node>\n  </NodeList>\n</Symbolconfiguration>\n";
    return s;
}
