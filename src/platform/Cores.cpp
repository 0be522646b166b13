#include "platform/Cores.h"

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace kom {

unsigned UsableCores()
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // More processors than a cpu_set_t holds: the machine's count serves.
#endif
    // Elsewhere the C++ runtime's count is the one: on Windows, MinGW's
    // counts the processors of the process's affinity mask.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

} // namespace kom
