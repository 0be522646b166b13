// Something found about an archive or one of its entries, for the caller
// to report; the operation goes on.
#pragma once

#include <string>

namespace kom {

struct Problem {
    std::string entry;  // empty for the archive as a whole
    std::string what;
    bool lost = false;  // the entry's data runs past the end of a cut-off file
};

} // namespace kom
