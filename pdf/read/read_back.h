#pragma once

#include <cstdint>
#include <string>

namespace foldant {

// Whether the file reads back as a whole PDF: its cross-reference data and trailer are found
// where the file says, and its page tree holds at least `minimumPages` pages. (A join may hold
// more than its inputs show: a catalog that names a page as its tree gets a real tree.)
bool ReadsBackComplete(const std::string& path, int32_t minimumPages);

}  // namespace foldant
