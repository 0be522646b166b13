#include "platform/WriterLock.h"

#include "platform/Utf8Path.h"

#include <string>

namespace kom {

namespace {

constexpr std::string_view kLockSuffix = ".kom-lock";

} // namespace

std::filesystem::path WriterLock::LockFileFor(const std::filesystem::path& path)
{
    std::string name(1, '.');
    name.append(Utf8FromPath(path.filename())).append(kLockSuffix);
    return path.parent_path() / PathFromUtf8(name);
}

bool WriterLock::IsLockFileName(std::string_view name)
{
    return name.size() > kLockSuffix.size() + 1 && name.front() == '.' &&
           name.substr(name.size() - kLockSuffix.size()) == kLockSuffix;
}

} // namespace kom
