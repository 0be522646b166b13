// Whether a folder takes names that differ only in letter case for one
// file, as every Windows folder does and some Linux folders do (ext4 and
// f2fs folders with casefolding, vfat, exfat, ntfs3, some network shares).
#pragma once

#include <filesystem>

namespace kom {

// On Windows: true. Elsewhere the folder itself is asked, never guessed
// from the file system's name: a fresh file is made there, its name is
// looked up in upper case, and the file is removed again. A folder where
// no file can be made is taken to keep names apart (nothing will be
// written into it anyway).
bool FolderMergesCase(const std::filesystem::path& folder);

} // namespace kom
