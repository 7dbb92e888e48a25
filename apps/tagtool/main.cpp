/*
 * Runs tagtool on the standard streams and returns its exit status.
 */
#include "TagTool.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const int status = TagTool::Run(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
