/*
 * Test helpers that run the built tagtool as a child process through fork and execv, with stdout,
 * stderr and optional stdin redirected to temporary files, and collect its exit status and
 * captured text in a ToolRun. LineCount and HasLine check newline-terminated output, ParseCsv
 * checks strict CSV framing, and JsonReader builds a Json tree from text. Csv and ParseJson wrap
 * the parsers in gtest EXPECT_TRUE, so malformed output fails the current test without aborting it
 * and still returns whatever was parsed. JsonReader keeps a reference to its input, so the string
 * must outlive the reader.
 */
#pragma once

// Runs the built tagtool (no shell) and reads its answers: exit status, captured output,
// line helpers and a strict JSON reader.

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

namespace tooltest {

// The TAGSYMBOLS_SOURCE_DIR macro must be defined at compile time. kData ends in a slash so that
// file names can be appended directly.
inline const std::string kSource = TAGSYMBOLS_SOURCE_DIR;
inline const std::string kSample = kSource + "/samples/bottling_line.xml";
inline const std::string kData = kSource + "/tests/apps/data/";

// The TAGTOOL environment variable overrides the path. Otherwise the path is derived from this
// test binary's location in /proc/self/exe. The bare "tagtool" fallback is not searched on PATH,
// because execv does not search.
inline std::string ToolPath() {
    if (const char* env = std::getenv("TAGTOOL")) return env;
    // Run by hand from the build tree: build/tests/test_apps -> build/apps/tagtool/tagtool.
    char self[4096];
    // readlink does not NUL-terminate, so the returned length n bounds the string.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tagtool";
    std::string dir(self, static_cast<size_t>(n));
    // Keeps the directory: "/b/tests/test_apps" becomes "/b/tests", and the result is
    // "/b/tests/../apps/tagtool/tagtool".
    dir.erase(dir.rfind('/'));
    return dir + "/../apps/tagtool/tagtool";
}

// A file that cannot be opened gives an empty string rather than an error.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// status stays -1 when temp files, fork or waitpid fail. It is 127 when execv fails and 128 plus
// the signal number when the tool is killed.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tagtool with args (no shell), stdout and stderr captured through files; with
// input, standard input reads it.
inline ToolRun Tool(const std::vector<std::string>& args, const std::string* input = nullptr) {
    // mkstemp rewrites the XXXXXX in place, so these are writable arrays, and the final names are
    // reused to read back and unlink the files.
    char outName[] = "/tmp/tagtool_out_XXXXXX";
    char errName[] = "/tmp/tagtool_err_XXXXXX";
    char inName[] = "/tmp/tagtool_in_XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    const int inFd = input ? mkstemp(inName) : -1;
    ToolRun run;
    if (outFd < 0 || errFd < 0) return run;
    if (input && (inFd < 0 ||
                  write(inFd, input->data(), input->size()) != static_cast<ssize_t>(input->size())))
        return run;
    // Rewinds after writing so the child, whose dup2'd stdin shares this file offset, reads the
    // input from the start.
    if (input) lseek(inFd, 0, SEEK_SET);
    // Resolved before fork, so the child only builds argv and calls execv.
    const std::string tool = ToolPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (input) dup2(inFd, 0);
        // argv[0] is the tool path, then the caller's args, then the null terminator execv
        // requires. The c_str pointers stay valid because tool and args outlive the call.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // _exit skips atexit handlers and the flushing of stdio buffers inherited from the test
        // process.
        _exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid)
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    close(outFd);
    close(errFd);
    if (input) {
        close(inFd);
        unlink(inName);
    }
    // Files are read by name after the child has exited and the parent's descriptors are closed.
    run.out = ReadAll(outName);
    run.err = ReadAll(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

// Counts '\n' characters, so a final line without one is not counted: "a\nb" gives 1.
inline int LineCount(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// getline strips '\n' but not '\r', so CRLF output matches only if line ends in '\r'.
inline bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l == line) return true;
    return false;
}

using CsvRow = std::vector<std::string>;

// Strict RFC 4180 reader: CR LF after every record, quotes only around whole fields,
// doubled inside; false for anything else.
inline bool ParseCsv(const std::string& text, std::vector<CsvRow>& rows) {
    // Empty text yields no rows and returns true. On failure, rows holds only the records
    // completed before the error.
    rows.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        CsvRow row;
        for (;;) {
            std::string field;
            // After the closing quote only a comma or CR LF may follow. Example:
            // "\"a\"\"b\",c\r\n" gives fields a"b and c.
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n) return false;
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                // An unquoted field stops at a comma, CR or LF. A bare LF then fails below, and a
                // quote inside the field fails at once.
                while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') return false;
                    field += text[i++];
                }
            }
            row.push_back(field);
            // A comma just before CR LF adds an empty last field: "a,\r\n" gives ["a", ""].
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // The last record needs CR LF too, so text not ending in CR LF fails.
            if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n') {
                i += 2;
                break;
            }
            return false; // a record must end with CR LF
        }
        rows.push_back(row);
    }
    return true;
}

inline std::vector<CsvRow> Csv(const std::string& text) {
    std::vector<CsvRow> rows;
    EXPECT_TRUE(ParseCsv(text, rows)) << "not RFC 4180 CSV:\n" << text;
    return rows;
}

// ---- A strict JSON reader: rejects raw control characters, bad escapes and malformed
// UTF-8, so a passing parse proves the writer's escaping.
struct Json {
    // Only the fields matching kind are filled. A default Json is Null.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Linear search where the first matching key wins. A missing key returns a static Null, so
    // chains like j["a"]["b"] stay safe to evaluate.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return none;
    }
    // An index past the end returns the same kind of static Null.
    const Json& operator[](size_t i) const {
        static const Json none;
        return i < items.size() ? items[i] : none;
    }
    bool Has(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return true;
        return false;
    }
    // Truncates toward zero: 2.9 gives 2.
    long long Int() const { return static_cast<long long>(number); }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_Text(text) {}
    // The whole text must be one value with only whitespace after it, so "1 2" fails.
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
    // compare clamps at the end, so a short remainder fails. m_Pos moves only on a match.
    bool Literal(const char* word) {
        const size_t n = std::strlen(word);
        if (m_Text.compare(m_Pos, n, word) != 0) return false;
        m_Pos += n;
        return true;
    }
    // Encodes a code point as UTF-8. For example, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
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
        // more is the count of continuation bytes. C0, C1 and continuation bytes 80–BF as leads
        // give -1.
        int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
        if (more < 0) return false;
        // Masks the lead's payload bits: 0x1F, 0x0F or 0x07. Example: C3 A9 gives 0x03, then (0x03
        // << 6) | 0x29 = 0xE9.
        unsigned cp = c & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            if (m_Pos + i >= m_Text.size()) return false;
            const unsigned char k = static_cast<unsigned char>(m_Text[m_Pos + i]);
            if ((k & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (k & 0x3F);
        }
        static const unsigned mins[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
        // directly encoded surrogates. Valid bytes are copied verbatim.
        if (cp < mins[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.append(m_Text, m_Pos, static_cast<size_t>(more) + 1);
        m_Pos += static_cast<size_t>(more) + 1;
        return true;
    }
    bool Str(std::string& out) {
        // Callers ensure m_Pos is in range before calling.
        if (m_Text[m_Pos++] != '"') return false;
        while (m_Pos < m_Text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_Text[m_Pos]);
            if (c == '"') {
                ++m_Pos;
                return true;
            }
            // Raw control characters must appear escaped.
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
                    // h | 0x20 lowercases a letter, so 'B' becomes 'b' and gives 11.
                    cp = cp * 16 +
                         static_cast<unsigned>(std::isdigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) return false; // the writer never splits
                Put(out, cp);
            } else {
                return false;
            }
        }
        // The input ended before a closing quote.
        return false;
    }
    bool Value(Json& v, int depth) {
        Space();
        // The depth cap bounds recursion: nesting more than 64 levels below the top fails.
        if (m_Pos >= m_Text.size() || depth > 64) return false;
        const char c = m_Text[m_Pos];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            v.kind = c == '{' ? Json::Object : Json::Array;
            ++m_Pos;
            Space();
            // An empty container is accepted here. A trailing comma, as in "[1,]", fails because
            // Value cannot read ']'.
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
                    // Duplicate keys are all kept in order, and operator[] returns the first.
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
            // Tells which literal matched: only "true" ends in "ue".
            v.boolean = m_Text[m_Pos - 1] == 'e' && m_Text[m_Pos - 2] == 'u';
            return true;
        }
        const size_t start = m_Pos;
        // The scan collects a sign, digits and any of ".eE+-", then strtod must consume the whole
        // token. "1.5e3" passes, while "1-2" and a lone "-" fail.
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

// A failed parse records a non-fatal test failure and returns the partly filled value. The
// temporary reader's reference to text lasts through the full expression.
inline Json ParseJson(const std::string& text) {
    Json v;
    EXPECT_TRUE(JsonReader(text).Parse(v)) << "not valid JSON:\n" << text;
    return v;
}

} // namespace tooltest
