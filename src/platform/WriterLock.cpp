#include "platform/WriterLock.h"

#include "platform/Utf8Path.h"

namespace kom {

namespace {

constexpr std::string_view kLockSuffix = ".kom-lock";

} // namespace

std::filesystem::path WriterLock::LockFileFor(const std::filesystem::path& path)
{
    return path.parent_path() / PathFromUtf8("." + Utf8FromPath(path.filename()) + std::string(kLockSuffix));
}

bool WriterLock::IsLockFileName(std::string_view name)
{
    return name.size() > kLockSuffix.size() + 1 && name.front() == '.' &&
           name.substr(name.size() - kLockSuffix.size()) == kLockSuffix;
}

} // namespace kom
