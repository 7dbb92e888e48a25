// Node names: builds a small tree from names split out of the input (newline-separated;
// a leading '>' goes one level down, '<' one up), through the array-collapsing adds,
// then composes texts, sorts and walks it.
#include "CTagNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads the node's name into a 64-wide buffer with a limit of 63, and asks for the resolved text
// with no buffer and a mode of Index % 3 - 1, which is -1, 0 or 1. It returns 0 for every seventh
// index (0, 7, 14, …) and 1 otherwise, so a walk sees both return values.
int Visit(void* ctx, const CTagNode::ParaTravelTree* para) {
    wchar_t buf[64];
    para->Node->GetNameText(1, nullptr, buf, 63);
    para->Node->GetResolvedText(1, nullptr, nullptr, 0, int(para->Index % 3) - 1, para->Index);
    // ctx must point to an int; both walks below pass &visits, so the count adds up over the two
    // of them.
    ++*static_cast<int*>(ctx);
    return (para->Index % 7) ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTagLib::FlatMem* arena = CTagLib::FlatMemInit(4096);
    if (!arena) return 0;
    CTagNode* root = new CTagNode(arena);
    std::vector<CTagNode*> path{root}; // last node added at each level
    std::string line;
    int lines = 0;
    // Runs up to i == size so that a last line with no trailing newline is still taken; empty
    // input gives one empty line, and at most 200 lines are read.
    for (size_t i = 0; i <= size && lines < 200; ++i) {
        if (i < size && data[i] != '\n') {
            line.push_back(char(data[i]));
            continue;
        }
        ++lines;
        size_t at = 0;
        bool down = false;
        // Any number of '>' still goes down one level only. Each '<' pops a level unless just the
        // root entry is left, so path never becomes empty.
        while (at < line.size() && (line[at] == '>' || line[at] == '<')) {
            if (line[at] == '>')
                down = true;
            else if (path.size() > 1)
                path.pop_back();
            ++at;
        }
        // Every field comes from the line length; for example, length 7 gives 0, nullptr, 2,
        // 65001, 1, 0.
        CTagNode::NodeOp op{int(line.size() % 3) - 1, nullptr, int(line.size() % 5), 65001,
                            int(line.size() % 2),     0};
        std::string name = line.substr(at);
        CTagNode* node = down ? path.back()->AddChildWithArrayM(name.c_str(), 0, &op)
                              : path.back()->AddNextWithArrayM(name.c_str(), 0, &op);
        if (node) {
            node->SetMask(unsigned(lines), 0xFF);
            // Going down opens a new level. A sibling replaces the level's last entry so the next
            // sibling chains after it, which can replace path[0], while root still holds the first
            // node.
            if (down)
                path.push_back(node);
            else
                path.back() = node;
        }
        line.clear();
    }
    // Each node asks for texts both as a length query with a null buffer and with a limit of 7 on
    // an 8-wide buffer.
    for (CTagNode* node : path) {
        int len = 0;
        wchar_t small[8];
        node->GetResolvedText(1, &len, nullptr, 0, 0, 0);
        node->GetResolvedText(0, &len, small, 7, 1, 0);
        node->GetNameText(1, &len, small, 7);
        node->GetNameText(1, &len, nullptr, 0);
    }
    int visits = 0;
    root->DoTravelTree(&visits, Visit, 0x4, 0x8);
    // Sort may return a different node, so root is reassigned before the second walk and the
    // delete.
    root = root->Sort(int(size % 2), int(size % 3 == 0));
    root->DoTravelTree(&visits, Visit, 0, 0);
    std::vector<CTagNode*> all;
    root->ExpandNodes(&all, 0, 0);
    root->DiscoverNode(unsigned(size % 17), 0, 0);
    // The tree goes before the arena it was created with.
    delete root;
    CTagLib::FlatMemRelease(arena);
    return 0;
}
