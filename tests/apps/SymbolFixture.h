#pragma once

// Small symbol configurations written to scratch files for the diff and check tests:
// the variables of two programs given as Node lines, over a fixed type list.

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tooltest {

// Types: T_BOOL, T_INT, T_DINT, T_WORD, T_REAL, T_A8 (ARRAY [1..8] OF INT), T_A12
// (ARRAY [1..12] OF INT) and T_ST (a structure of a BOOL "on" and an INT "level").
inline std::string SymbolText(const std::string& mainNodes, const std::string& otherNodes = "") {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<Symbolconfiguration>
  <Header><ProjectInfo name="Fixture" devicename="Device" appname="App" /></Header>
  <TypeList>
    <TypeSimple name="T_BOOL" size="1" swapsize="1" typeclass="Bool" iecname="BOOL" />
    <TypeSimple name="T_INT" size="2" swapsize="2" typeclass="Int" iecname="INT" />
    <TypeSimple name="T_DINT" size="4" swapsize="4" typeclass="DInt" iecname="DINT" />
    <TypeSimple name="T_WORD" size="2" swapsize="2" typeclass="Word" iecname="WORD" />
    <TypeSimple name="T_REAL" size="4" swapsize="4" typeclass="Real" iecname="REAL" />
    <TypeArray name="T_A8" size="16" typeclass="Array" iecname="ARRAY [1..8] OF INT" basetype="T_INT">
      <ArrayDim minrange="1" maxrange="8" />
    </TypeArray>
    <TypeArray name="T_A12" size="24" typeclass="Array" iecname="ARRAY [1..12] OF INT" basetype="T_INT">
      <ArrayDim minrange="1" maxrange="12" />
    </TypeArray>
    <TypeUserDef name="T_ST" size="4" typeclass="Userdef" pouclass="STRUCTURE" iecname="ST">
      <UserDefElement iecname="on" type="T_BOOL" byteoffset="0" vartype="VAR" />
      <UserDefElement iecname="level" type="T_INT" byteoffset="2" vartype="VAR" />
    </TypeUserDef>
  </TypeList>
  <NodeList>
    <Node name="App">
      <Node name="Main">
)" + mainNodes +
           R"(      </Node>
      <Node name="Other">
)" + otherNodes +
           R"(      </Node>
    </Node>
  </NodeList>
</Symbolconfiguration>
)";
}

// One Node line: a variable of type, with a direct address and comment when given.
inline std::string Var(const std::string& name, const std::string& type,
                       const std::string& address = "", const std::string& comment = "") {
    std::string line = "        <Node name=\"" + name + "\" type=\"" + type + "\"";
    if (!address.empty()) line += " directaddress=\"" + address + "\"";
    if (comment.empty()) return line + " />\n";
    return line + "><Comment>" + comment + "</Comment></Node>\n";
}

// A scratch file removed at the end of its scope.
class ScratchFile {
public:
    // name ends the file's name (with its extension, which decides how it is read).
    ScratchFile(const std::string& name, const std::string& text) {
        static int serial = 0;
        m_Path = "/tmp/tagtool_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + "_" +
                 name;
        std::ofstream(m_Path, std::ios::binary) << text;
    }
    ~ScratchFile() { std::remove(m_Path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

} // namespace tooltest
