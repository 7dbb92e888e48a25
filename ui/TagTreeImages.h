#pragma once

#include <QIcon>

namespace internal {

// The three 16 x 16 images of the tag tree windows, drawn in code.
QIcon MakeRootImage();   // a source root: a small controller
QIcon MakeBranchImage(); // inner and non-accessible nodes: a folder
QIcon MakeLeafImage();   // accessible leaves: a tag

} // namespace internal
