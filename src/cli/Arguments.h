// The command line, taken apart.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kom::cli {

// A mistake in the command line: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::string command;              // "unpack", "pack", "list", "verify", "help", "version"
    std::vector<std::string> operands;
    unsigned threads = 0;             // -j N; 0: one per core
    bool quiet = false;               // --quiet
    bool json = false;                // --json
};

// Throws UsageError.
Arguments ParseArguments(const std::vector<std::string>& args);

extern const char* const kUsage;

} // namespace kom::cli
