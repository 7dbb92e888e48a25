// Runs the built tagtool on the bundled sample and small fixtures: exit status, the
// one-line failure messages, key text lines and the JSON answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSource = TAGSYMBOLS_SOURCE_DIR;
const std::string kSample = kSource + "/samples/bottling_line.xml";
const std::string kData = kSource + "/tests/apps/data/";

std::string ToolPath() {
    if (const char* env = std::getenv("TAGTOOL")) return env;
    // Run by hand from the build tree: build/tests/test_apps -> build/apps/tagtool/tagtool.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tagtool";
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir + "/../apps/tagtool/tagtool";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tagtool with args (no shell), stdout and stderr captured through files.
ToolRun Tool(const std::vector<std::string>& args) {
    char outName[] = "/tmp/tagtool_out_XXXXXX";
    char errName[] = "/tmp/tagtool_err_XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    ToolRun run;
    if (outFd < 0 || errFd < 0) return run;
    const std::string tool = ToolPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid)
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    close(outFd);
    close(errFd);
    run.out = ReadAll(outName);
    run.err = ReadAll(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

int LineCount(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l == line) return true;
    return false;
}

// ---- A strict JSON reader: rejects raw control characters, bad escapes and malformed
// UTF-8, so a passing parse proves the writer's escaping.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json& operator[](const std::string& key) const {
        static const Json none;
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return none;
    }
    const Json& operator[](size_t i) const {
        static const Json none;
        return i < items.size() ? items[i] : none;
    }
    bool Has(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return true;
        return false;
    }
    long long Int() const { return static_cast<long long>(number); }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_Text(text) {}
    bool Parse(Json& out) {
        if (!Value(out, 0)) return false;
        Space();
        return m_Pos == m_Text.size();
    }

private:
    void Space() {
        while (m_Pos < m_Text.size() && std::strchr(" \t\r\n", m_Text[m_Pos]))
            ++m_Pos;
    }
    bool Literal(const char* word) {
        const size_t n = std::strlen(word);
        if (m_Text.compare(m_Pos, n, word) != 0) return false;
        m_Pos += n;
        return true;
    }
    static void Put(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Utf8(std::string& out) {
        const unsigned char c = static_cast<unsigned char>(m_Text[m_Pos]);
        int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
        if (more < 0) return false;
        unsigned cp = c & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            if (m_Pos + i >= m_Text.size()) return false;
            const unsigned char k = static_cast<unsigned char>(m_Text[m_Pos + i]);
            if ((k & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (k & 0x3F);
        }
        static const unsigned mins[] = {0, 0x80, 0x800, 0x10000};
        if (cp < mins[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.append(m_Text, m_Pos, static_cast<size_t>(more) + 1);
        m_Pos += static_cast<size_t>(more) + 1;
        return true;
    }
    bool Str(std::string& out) {
        if (m_Text[m_Pos++] != '"') return false;
        while (m_Pos < m_Text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_Text[m_Pos]);
            if (c == '"') {
                ++m_Pos;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!Utf8(out)) return false;
                continue;
            }
            ++m_Pos;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_Pos >= m_Text.size()) return false;
            const char e = m_Text[m_Pos++];
            static const std::map<char, char> simple = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                        {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                        {'r', '\r'}, {'t', '\t'}};
            if (simple.count(e)) {
                out += simple.at(e);
            } else if (e == 'u' && m_Pos + 4 <= m_Text.size()) {
                unsigned cp = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = m_Text[m_Pos++];
                    if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
                    cp = cp * 16 +
                         static_cast<unsigned>(std::isdigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) return false; // the writer never splits
                Put(out, cp);
            } else {
                return false;
            }
        }
        return false;
    }
    bool Value(Json& v, int depth) {
        Space();
        if (m_Pos >= m_Text.size() || depth > 64) return false;
        const char c = m_Text[m_Pos];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            v.kind = c == '{' ? Json::Object : Json::Array;
            ++m_Pos;
            Space();
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == close) {
                ++m_Pos;
                return true;
            }
            for (;;) {
                Json item;
                if (v.kind == Json::Object) {
                    Space();
                    std::string key;
                    if (m_Pos >= m_Text.size() || !Str(key)) return false;
                    Space();
                    if (m_Pos >= m_Text.size() || m_Text[m_Pos++] != ':') return false;
                    if (!Value(item, depth + 1)) return false;
                    v.members.emplace_back(key, item);
                } else {
                    if (!Value(item, depth + 1)) return false;
                    v.items.push_back(item);
                }
                Space();
                if (m_Pos >= m_Text.size()) return false;
                const char sep = m_Text[m_Pos++];
                if (sep == close) return true;
                if (sep != ',') return false;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return Str(v.text);
        }
        if (Literal("null")) return true;
        if (Literal("true") || Literal("false")) {
            v.kind = Json::Bool;
            v.boolean = m_Text[m_Pos - 1] == 'e' && m_Text[m_Pos - 2] == 'u';
            return true;
        }
        const size_t start = m_Pos;
        if (m_Text[m_Pos] == '-') ++m_Pos;
        while (m_Pos < m_Text.size() && (std::isdigit(static_cast<unsigned char>(m_Text[m_Pos])) ||
                                         std::strchr(".eE+-", m_Text[m_Pos])))
            ++m_Pos;
        if (m_Pos == start) return false;
        v.kind = Json::Number;
        char* end = nullptr;
        const std::string num = m_Text.substr(start, m_Pos - start);
        v.number = std::strtod(num.c_str(), &end);
        return *end == '\0';
    }

    const std::string& m_Text;
    size_t m_Pos = 0;
};

Json ParseJson(const std::string& text) {
    Json v;
    EXPECT_TRUE(JsonReader(text).Parse(v)) << "not valid JSON:\n" << text;
    return v;
}

// ---- Bad input and bad usage --------------------------------------------------------

struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string message; // expected part of the one stderr line
};

TEST(TagtoolFailures, ExitStatusAndOneLineMessage) {
    const std::string missing = kData + "no_such_file.xml";
    const std::vector<FailureCase> cases = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"tree"}, 2, "tree needs exactly one FILE"},
        {{"tree", missing}, 2, missing + ": No such file or directory"},
        {{"info", kData}, 2, ": is a directory"},
        {{"info", kData + "empty.xml"}, 2, "empty.xml: empty file"},
        {{"info", kData + "garbage.txt"}, 2, "garbage.txt: XML error: "},
        {{"lookup", kData + "mismatched.xml", "x"},
         2,
         "mismatched.xml: XML error: Error reading end tag at line 7, column"},
        {{"tree", kData + "wrong_root.xml"}, 2, "no Symbolconfiguration element"},
        {{"tree", kData + "no_header.xml"}, 2, "no Header element"},
        {{"tree", kSample, "--depth", "x"}, 2, "--depth needs a whole number"},
        {{"tree", kSample, "--depth", "0"}, 2, "--depth needs a whole number"},
        {{"tree", kSample, "--kind", "256"}, 2, "--kind needs a number from 0 to 255"},
        {{"tree", kSample, "--kind=-1"}, 2, "--kind needs a number from 0 to 255"},
        {{"tree", kSample, "--filter"}, 2, "option --filter needs a value"},
        {{"tree", kSample, "--jsn"}, 2, "unknown option --jsn"},
        {{"tree", kSample, "--json=yes"}, 2, "option --json takes no value"},
        {{"lookup", kSample}, 2, "lookup needs a FILE and at least one REF"},
        {{"lookup", kSample, "x", "--depth", "2"}, 2, "option --depth does not apply"},
        {{"offset", kSample, "a"}, 2, "offset needs FILE REF SHIFT [LEVEL]"},
        {{"offset", kSample, "a", "two"}, 2, "SHIFT must be a whole number, not 'two'"},
        {{"offset", kSample, "a", "99999999999999999999"}, 2, "SHIFT must be a whole number"},
        {{"offset", kSample, "a", "1", "31"}, 2, "LEVEL must be a number from 0 to 30"},
        {{"generate", "ten"}, 2, "generate needs N"},
        {{"generate", "-5"}, 2, "generate needs N"},
        {{"generate", "10", "--programs", "0"}, 2, "--programs needs a number"},
        {{"info", ""}, 2, "FILE must not be empty"},
        {{"generate", "3", "--json"}, 2, "generate --json needs -o FILE"},
    };
    for (const FailureCase& c : cases) {
        std::string label = "tagtool";
        for (const std::string& a : c.args)
            label += " '" + a + "'";
        SCOPED_TRACE(label);
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tagtool: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(TagtoolFailures, TruncatedXmlNamesTheLineAndColumnWhereTheTextStops) {
    // The parser gives no position when it runs out of input; the tool reports the end of
    // the text, which is where the file was cut.
    const ToolRun run = Tool({"tree", kData + "truncated.xml"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(LineCount(run.err), 1);
    EXPECT_NE(run.err.find("truncated.xml: XML error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" at line 11, column "), std::string::npos) << run.err;
}

TEST(TagtoolFailures, HelpPrintsUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun run = Tool({flag});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: tagtool", 0), 0u);
        EXPECT_NE(run.out.find("exit status"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// ---- info ---------------------------------------------------------------------------

TEST(TagtoolInfo, ProjectInformationAndCounts) {
    const ToolRun text = Tool({"info", kSample});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(HasLine(text.out, "project       BottlingLine_Hall3")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "device type   CODESYS Control for Linux SL")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "addresses     symbolic")) << text.out;

    const ToolRun run = Tool({"info", kSample, "--json", "--direct"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json j = ParseJson(run.out);
    EXPECT_EQ(j["project"].text, "BottlingLine_Hall3");
    EXPECT_EQ(j["application"].text, "Application");
    EXPECT_EQ(j["device"].text, "PLC_Filler_01");
    EXPECT_EQ(j["deviceType"].text, "CODESYS Control for Linux SL");
    EXPECT_TRUE(j["direct"].boolean);
    EXPECT_EQ(j["types"].Int(), 47); // declared; the file has two more that are dropped
    EXPECT_GT(j["tags"].Int(), 100);
    EXPECT_GT(j["nodes"].Int(), j["tags"].Int()); // folders have no record
    EXPECT_EQ(j["loadMs"].kind, Json::Number);
}

TEST(TagtoolInfo, ProjectTextsAreEscapedInJson) {
    const ToolRun run = Tool({"info", kData + "texts.xml", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("project": "Say \"hi\" \\ back")"), std::string::npos) << run.out;
    const Json j = ParseJson(run.out);
    EXPECT_EQ(j["project"].text, "Say \"hi\" \\ back");
    EXPECT_EQ(j["device"].text, "Gerät 1");
    EXPECT_EQ(j["deviceType"].text, "型号 X");
    EXPECT_EQ(j["application"].text, "App\tTab");
}

// ---- lookup -------------------------------------------------------------------------

struct LookupCase {
    std::string ref;
    bool direct;
    std::string path;
    int baseType;
    int typeIndex;
    int size;
    int recordSize;
    int bitRange;
    int bit;
    std::vector<std::pair<int, int>> bounds;
    std::vector<int> subscripts;
    std::string address; // "" for none
    int byteOffset;
    int bitOffset;
};

TEST(TagtoolLookup, ReportsWhatTheHostIsTold) {
    const std::vector<LookupCase> cases = {
        // Nested structure member inside an array of structures starting at 1.
        {"Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         false,
         "Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         14,
         12,
         4,
         4,
         32,
         -1,
         {},
         {},
         "Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         0,
         0},
        // The array node itself: element size, current subscripts from the reference.
        {"Application.PLC_PRG.filler.heads[8]",
         false,
         "Application.PLC_PRG.filler.heads[8]",
         28,
         0,
         40,
         320,
         0,
         -1,
         {{1, 8}},
         {8},
         "Application.PLC_PRG.filler.heads[8]",
         0,
         0},
        // A station prefix does not change the node.
        {"3@Application.GVL_Counters.registers[40007]",
         false,
         "Application.GVL_Counters.registers[40007]",
         3,
         21,
         2,
         20,
         16,
         -1,
         {{40001, 40010}},
         {40007},
         "Application.GVL_Counters.registers[40007]",
         0,
         0},
        {"Application.Conveyor_PRG.positions[2,3]",
         false,
         "Application.Conveyor_PRG.positions[2,3]",
         14,
         12,
         4,
         48,
         32,
         -1,
         {{0, 2}, {0, 3}},
         {2, 3},
         "Application.Conveyor_PRG.positions[2,3]",
         0,
         0},
        // A bit of a word.
        {"Application.GVL_IO.qStatusWord.3",
         false,
         "Application.GVL_IO.qStatusWord",
         3,
         21,
         2,
         2,
         16,
         3,
         {},
         {},
         "Application.GVL_IO.qStatusWord",
         0,
         0},
        // An enumeration is its base type; TIMER has a host index of its own.
        {"Application.PLC_PRG.state",
         false,
         "Application.PLC_PRG.state",
         8,
         7,
         2,
         2,
         16,
         -1,
         {},
         {},
         "Application.PLC_PRG.state",
         0,
         0},
        {"Application.GVL_Counters.lineTimer",
         false,
         "Application.GVL_Counters.lineTimer",
         26,
         18,
         2,
         2,
         16,
         -1,
         {},
         {},
         "Application.GVL_Counters.lineTimer",
         0,
         0},
        // A non-accessible folder is left out of the runtime address, not of the path.
        {"Application.__SystemInternals.watchdogTime",
         false,
         "Application.__SystemInternals.watchdogTime",
         17,
         15,
         4,
         4,
         32,
         -1,
         {},
         {},
         "Application.watchdogTime",
         0,
         0},
        // REF_TO INT is looked up as an INT of the reference's size.
        {"Application.PLC_PRG.refSpeed",
         false,
         "Application.PLC_PRG.refSpeed",
         8,
         7,
         8,
         8,
         16,
         -1,
         {},
         {},
         "Application.PLC_PRG.refSpeed",
         0,
         0},
        // Direct addresses: the variable's text plus the offset to the tag.
        {"Application.GVL_IO.iStartButton",
         true,
         "Application.GVL_IO.iStartButton",
         1,
         1,
         1,
         1,
         0,
         -1,
         {},
         {},
         "%IX0.0",
         0,
         0},
        {"Application.GVL_IO.mHeadImage.bottle.fillLevel",
         true,
         "Application.GVL_IO.mHeadImage.bottle.fillLevel",
         14,
         12,
         4,
         4,
         32,
         -1,
         {},
         {},
         "%MB200",
         24,
         0},
        // Boolean arrays count 128 bits per 16 bytes.
        {"Application.GVL_IO.mAlarmBits[130]",
         true,
         "Application.GVL_IO.mAlarmBits[130]",
         1,
         1,
         1,
         200,
         0,
         -1,
         {{0, 199}},
         {130},
         "%MB100",
         16,
         2},
        {"Application.GVL_IO.qValves[3]",
         true,
         "Application.GVL_IO.qValves[3]",
         1,
         1,
         1,
         8,
         0,
         -1,
         {{1, 8}},
         {3},
         "%QB10",
         0,
         2},
        // No direct address on the way up: none in direct mode.
        {"Application.PLC_PRG.bottleCount",
         true,
         "Application.PLC_PRG.bottleCount",
         11,
         17,
         4,
         4,
         32,
         -1,
         {},
         {},
         "",
         0,
         0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.ref + (c.direct ? " --direct" : ""));
        std::vector<std::string> args = {"lookup", kSample, c.ref, "--json"};
        if (c.direct) args.push_back("--direct");
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json r = ParseJson(run.out)["results"][0];
        EXPECT_EQ(r["ref"].text, c.ref);
        EXPECT_TRUE(r["found"].boolean);
        EXPECT_EQ(r["path"].text, c.path);
        EXPECT_EQ(r["baseType"].Int(), c.baseType);
        EXPECT_EQ(r["typeIndex"].Int(), c.typeIndex);
        EXPECT_EQ(r["size"].Int(), c.size);
        EXPECT_EQ(r["recordSize"].Int(), c.recordSize);
        EXPECT_EQ(r["bitRange"].Int(), c.bitRange);
        EXPECT_EQ(r["bit"].Int(), c.bit);
        ASSERT_EQ(r["bounds"].items.size(), c.bounds.size());
        for (size_t i = 0; i < c.bounds.size(); ++i) {
            EXPECT_EQ(r["bounds"][i][0].Int(), c.bounds[i].first);
            EXPECT_EQ(r["bounds"][i][1].Int(), c.bounds[i].second);
        }
        ASSERT_EQ(r["subscripts"].items.size(), c.subscripts.size());
        for (size_t i = 0; i < c.subscripts.size(); ++i)
            EXPECT_EQ(r["subscripts"][i].Int(), c.subscripts[i]);
        if (c.address.empty()) {
            EXPECT_EQ(r["address"].kind, Json::Null);
        } else {
            EXPECT_EQ(r["address"].text, c.address);
        }
        if (c.direct && !c.address.empty()) {
            EXPECT_EQ(r["byteOffset"].Int(), c.byteOffset);
            EXPECT_EQ(r["bitOffset"].Int(), c.bitOffset);
        } else {
            EXPECT_FALSE(r.Has("byteOffset"));
        }
    }
}

TEST(TagtoolLookup, TextFormShowsTheSameFacts) {
    const ToolRun run = Tool({"lookup", kSample, "--direct", "Application.GVL_IO.mAlarmBits[130]"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "Application.GVL_IO.mAlarmBits[130]"));
    EXPECT_TRUE(HasLine(run.out, "  base type    1 Bool"));
    EXPECT_TRUE(HasLine(run.out, "  size         1 (record 200)"));
    EXPECT_TRUE(HasLine(run.out, "  bounds       [0..199]"));
    EXPECT_TRUE(HasLine(run.out, "  subscripts   [130]"));
    EXPECT_TRUE(HasLine(run.out, "  address      %MB100"));
    EXPECT_TRUE(HasLine(run.out, "  byte offset  16"));
    EXPECT_TRUE(HasLine(run.out, "  bit offset   2"));
}

TEST(TagtoolLookup, MissingReferencesGiveStatusOneAndTheOthersStillAnswer) {
    const std::vector<std::string> missing = {
        "Application.PLC_PRG.nothing",
        "Application.PLC_PRG.filler.heads[9]",   // beyond the bounds
        "Application.PLC_PRG.filler.heads[0]",   // below a lower bound of 1
        "Application.Conveyor_PRG.positions[1]", // too few subscripts
        "Application.GVL_IO.qStatusWord.16",     // bit beyond a WORD
        "Application.GVL_IO.iStartButton.0",     // no bit of a BOOL
        "application.plc_prg.bottlecount",       // names match exactly
    };
    for (const std::string& ref : missing) {
        SCOPED_TRACE(ref);
        const ToolRun run =
            Tool({"lookup", kSample, "Application.PLC_PRG.bottleCount", ref, "--json"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tagtool: " + kSample + ": " + ref + ": reference not found\n");
        const Json j = ParseJson(run.out);
        ASSERT_EQ(j["results"].items.size(), 2u);
        EXPECT_TRUE(j["results"][0]["found"].boolean);
        EXPECT_FALSE(j["results"][1]["found"].boolean);
        EXPECT_EQ(j["results"][1]["ref"].text, ref);
    }
}

TEST(TagtoolLookup, AbsurdlyLongReferenceGivesAShortMessage) {
    std::string ref;
    for (int i = 0; i < 3000; ++i)
        ref += "a.";
    const ToolRun run = Tool({"lookup", kSample, ref});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LineCount(run.err), 1);
    EXPECT_LT(run.err.size(), 700u);
    EXPECT_NE(run.err.find("...: reference not found\n"), std::string::npos) << run.err;
}

TEST(TagtoolLookup, CommentsSurviveJsonExactly) {
    struct Case {
        std::string ref;
        std::string comment;
    };
    const std::vector<Case> cases = {
        {"Texts.quoted", "say \"hi\" \\ back\ttab\x01"
                         "ctl\x1b[31mred"},
        {"Texts.lines", "first\nsecond\r\nthird"},
        {"Texts.wide", "温度 Größe Температура"},
        // An encoded surrogate (ED A0 80) is three ill-formed bytes: one U+FFFD each, as
        // the Unicode "maximal subpart" practice and Windows conversions do.
        {"Texts.lone", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const ToolRun run = Tool({"lookup", kData + "texts.xml", c.ref, "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ParseJson(run.out)["results"][0]["comment"].text, c.comment);
    }
    // Control characters are escaped, never written raw.
    const ToolRun run = Tool({"lookup", kData + "texts.xml", "Texts.quoted", "--json"});
    EXPECT_NE(run.out.find(R"(\ttab\u0001ctl\u001b[31mred)"), std::string::npos) << run.out;
}

TEST(TagtoolLookup, NonAsciiReferenceAndTerminalSafeText) {
    const ToolRun run = Tool({"lookup", kData + "texts.xml", "Texts.größe", "Texts.quoted"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "  path         Texts.größe"));
    // No escape sequence reaches the terminal; line breaks do not split a row.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_TRUE(HasLine(run.out, "  comment      say \"hi\" \\ back tab ctl [31mred")) << run.out;
}

// ---- offset -------------------------------------------------------------------------

struct OffsetCase {
    std::vector<std::string> args; // REF SHIFT [LEVEL]
    int status;
    int result;
    std::string text; // "" when none
};

TEST(TagtoolOffset, MovesElementsAndBits) {
    const std::vector<OffsetCase> cases = {
        {{"2@Application.GVL_Counters.registers[40001]", "2", "1"},
         0,
         1,
         "2@Application.GVL_Counters.registers[40003]"},
        {{"Application.GVL_Counters.registers[40010]", "-9"},
         0,
         1,
         "Application.GVL_Counters.registers[40001]"},
        {{"Application.Conveyor_PRG.positions[0,3]", "1"},
         0,
         1,
         "Application.Conveyor_PRG.positions[1,0]"},
        {{"Application.GVL_IO.qStatusWord.3", "4", "0"}, 0, 1, "Application.GVL_IO.qStatusWord.7"},
        // A member inside an array of structures moves the enclosing array.
        {{"Application.PLC_PRG.filler.heads[2].bottle.fillLevel", "3", "1"},
         0,
         1,
         "Application.PLC_PRG.filler.heads[5].bottle.fillLevel"},
        {{"Application.GVL_Counters.registers[40007]", "7", "1"}, 1, 0, ""},
        {{"Application.GVL_IO.qStatusWord.3", "13", "0"}, 1, 0, ""},
        {{"Application.PLC_PRG.nothing[1]", "1"}, 1, -1, ""},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"offset", kSample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--json");
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const Json j = ParseJson(run.out);
        EXPECT_EQ(j["result"].Int(), c.result);
        if (c.text.empty()) {
            EXPECT_EQ(j["text"].kind, Json::Null);
            EXPECT_EQ(LineCount(run.err), 1);
        } else {
            EXPECT_EQ(j["text"].text, c.text);
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(TagtoolOffset, TextForm) {
    const ToolRun run =
        Tool({"offset", kSample, "Application.GVL_Counters.registers[40001]", "2", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Application.GVL_Counters.registers[40001] +2 (level 1): "
                       "Application.GVL_Counters.registers[40003]  [result 1, ok]\n");
}

// ---- tree ---------------------------------------------------------------------------

std::vector<std::string> TreePaths(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"tree", kSample, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const Json j = ParseJson(run.out);
    std::vector<std::string> paths;
    for (const Json& n : j["nodes"].items)
        paths.push_back(n["path"].text);
    EXPECT_EQ(j["count"].Int(), static_cast<long long>(paths.size()));
    return paths;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

TEST(TagtoolTree, DepthFilterAndKind) {
    const std::vector<std::string> all = TreePaths({});
    EXPECT_EQ(all.front(), "Application");
    EXPECT_TRUE(Contains(all, "Application.PLC_PRG.filler.heads[1].bottle.fillLevel"));
    EXPECT_TRUE(Contains(all, "Application.__SystemInternals.watchdogTime"));
    // A variable whose type is an empty structure, or a WSTRING, has no node.
    EXPECT_FALSE(Contains(all, "Application.PLC_PRG.spare"));
    EXPECT_FALSE(Contains(all, "Application.GVL_Recipe.operatorNote"));

    const std::vector<std::string> two = TreePaths({"--depth", "2"});
    EXPECT_TRUE(Contains(two, "Application.PLC_PRG"));
    for (const std::string& p : two)
        EXPECT_LE(std::count(p.begin(), p.end(), '.'), 1) << p;
    EXPECT_LT(two.size(), all.size());

    // The filter keeps the matches and the paths to them, nothing else.
    const std::vector<std::string> filtered = TreePaths({"--filter", "fillLevel"});
    EXPECT_TRUE(Contains(filtered, "Application.PLC_PRG.filler.heads[1].bottle.fillLevel"));
    EXPECT_TRUE(Contains(filtered, "Application.PLC_PRG.filler"));
    EXPECT_FALSE(Contains(filtered, "Application.PLC_PRG.bottleCount"));
    EXPECT_TRUE(TreePaths({"--filter", "nomatchanywhere"}).empty());

    // Kind 1 hides bits and booleans, time and date; strings stay.
    const std::vector<std::string> kind1 = TreePaths({"--kind", "1"});
    EXPECT_FALSE(Contains(kind1, "Application.GVL_IO.iStartButton"));
    EXPECT_FALSE(Contains(kind1, "Application.PLC_PRG.cycleTime"));
    EXPECT_TRUE(Contains(kind1, "Application.GVL_IO.iConveyorSpeed"));
    EXPECT_TRUE(Contains(kind1, "Application.GVL_Recipe.productName"));
    // Kind 0 hides strings too.
    EXPECT_FALSE(Contains(TreePaths({"--kind", "0"}), "Application.GVL_Recipe.productName"));
}

TEST(TagtoolTree, TextColumnsAndDirectAddresses) {
    const ToolRun run = Tool({"tree", kSample, "--direct", "--filter", "mHeadImage"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("NAME", 0), 0u);
    const size_t typeCol = header.find("TYPE"), addrCol = header.find("ADDRESS"),
                 commentCol = header.find("COMMENT");
    ASSERT_NE(addrCol, std::string::npos) << run.out;
    bool sawVariable = false, sawMember = false;
    while (std::getline(in, line)) {
        if (line.find("    mHeadImage ") == 0) {
            sawVariable = true;
            EXPECT_EQ(line.substr(typeCol, 11), "ST_FillHead");
            EXPECT_EQ(line.substr(addrCol, 7), "%MB200 ");
            EXPECT_EQ(line.substr(commentCol), "Mirror of filler head 1 for the panel");
        }
        if (line.find("        fillLevel") == 0) {
            sawMember = true;
            EXPECT_EQ(line.substr(addrCol, 10), "%MB200+24 ");
        }
    }
    EXPECT_TRUE(sawVariable) << run.out;
    EXPECT_TRUE(sawMember) << run.out;

    // Line breaks in comments do not split a row.
    const ToolRun lines = Tool({"tree", kData + "texts.xml", "--filter", "lines"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_NE(lines.out.find("  first | second | third\n"), std::string::npos) << lines.out;
}

// ---- generate -----------------------------------------------------------------------

TEST(TagtoolGenerate, WritesALoadableFile) {
    char name[] = "/tmp/tagtool_gen_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const ToolRun gen = Tool({"generate", "200", "--programs", "4", "-o", name});
    if (gen.status == 2 && gen.err.find("not available") != std::string::npos) {
        unlink(name);
        GTEST_SKIP() << "built without the file generator";
    }
    ASSERT_EQ(gen.status, 0) << gen.err;
    const ToolRun info = Tool({"info", name, "--json"});
    unlink(name);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_GE(ParseJson(info.out)["tags"].Int(), 200);
}

} // namespace
