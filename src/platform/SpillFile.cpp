#include "platform/SpillFile.h"

namespace kom {

SpillFile::SpillFile(const std::filesystem::path& folder, std::string_view stem,
                     const std::filesystem::path& reportAs)
    : folder_(folder), stem_(stem), reportAs_(reportAs)
{
}

SpilledRun SpillFile::Park(const void* data, std::size_t size)
{
    SpilledRun run;
    run.size = size;
    {
        std::lock_guard lock(mutex_);
        if (!temp_)
            temp_.emplace(TempFile::Create(folder_, stem_, reportAs_));
        run.offset = end_;
        end_ += size;
    }
    // A failed write leaves a hole that no run refers to; the caller fails.
    temp_->file().WriteAt(run.offset, data, size);
    return run;
}

} // namespace kom
