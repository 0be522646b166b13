// How many cores this process may run on.
#pragma once

namespace kom {

// The processors the process is allowed to use (a taskset, a container's
// cpuset, a job's affinity), not all the machine has: a thread more than
// these only waits for a core and holds its buffers meanwhile. At least 1.
unsigned UsableCores();

} // namespace kom
