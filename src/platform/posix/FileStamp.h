// A file's stamp from what stat tells of it, in one place for the file
// layer and the name services.
#pragma once

#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace kom {

FileStamp StampFromAttributes(const struct stat& info);

} // namespace kom
