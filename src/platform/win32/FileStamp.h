// A file's stamp from what Windows tells of an open file, in one place for
// the file layer and the name services.
#pragma once

#include "platform/FileSystem.h"

#include <windows.h>

namespace kom {

FileStamp StampFromInformation(const BY_HANDLE_FILE_INFORMATION& info);

} // namespace kom
