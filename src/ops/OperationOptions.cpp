#include "ops/OperationOptions.h"

#include <thread>

namespace kom {

unsigned ThreadCount(const OperationOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

} // namespace kom
