/*
 * Finds the running executable by reading the link /proc/self/exe, and throws Error with the
 * system's reason where that fails.
 */
#include "platform/RunningProgram.h"

#include "platform/Error.h"

#include <system_error>

namespace kom {

std::filesystem::path RunningProgram()
{
    const std::filesystem::path self = "/proc/self/exe";
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink(self, error);
    if (error)
        throw Error(self, SystemReason(error.value()));
    return program;
}

} // namespace kom
