#include "platform/Cores.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace kom {

unsigned UsableCores()
{
    // A process's affinity mask covers one processor group; on a machine
    // of several groups the machine's count serves.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetActiveProcessorGroupCount() == 1 && ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        const int count = std::popcount(static_cast<unsigned long long>(process));
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

} // namespace kom
