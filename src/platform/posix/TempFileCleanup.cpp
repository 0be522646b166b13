/*
 * On an ending signal, runs EndTempFiles first, then passes the signal to EndAsSignalWould.
 */
#include "platform/TempFileRegistry.h"

#include "platform/posix/EndingSignals.h"

namespace kom {

namespace {

extern "C" void RemoveAndEnd(int signal)
{
    EndTempFiles();
    EndAsSignalWould(signal);
}

} // namespace

void RemoveTempFilesWhenEnded()
{
    HandleEndingSignals(RemoveAndEnd);
}

} // namespace kom
