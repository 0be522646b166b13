#include "ui/Messages.h"

#include "ops/DamagedEntries.h"

#include <algorithm>

namespace kom::ui {

std::string GroupedCount(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string ProgressText(std::uint64_t bytesDone, std::uint64_t bytesTotal)
{
    // Files may grow or shrink while they are read: never past 100.
    const std::uint64_t done = std::min(bytesDone, bytesTotal);
    // Below 2^57 bytes the product cannot overflow; beyond (far more than
    // any archive or folder holds), the share is counted in hundredths.
    const std::uint64_t percent = bytesTotal == 0            ? 0
                                  : bytesTotal < (1ull << 57) ? done * 100 / bytesTotal
                                                              : done / (bytesTotal / 100);
    return std::to_string(std::min<std::uint64_t>(percent, 100)) + "%";
}

std::string OutcomeText(std::size_t files)
{
    return "完成 " + GroupedCount(files) + " 个文件";
}

std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string FailureText(OperationKind kind, const std::exception_ptr& error)
{
    std::string lead = kind == OperationKind::Unpack ? "解包失败" : "打包失败";
    try {
        std::rethrow_exception(error);
    } catch (const DamagedEntriesError& damaged) {
        if (kind == OperationKind::Unpack)
            lead = "有 " + GroupedCount(damaged.damaged().size()) + " 个文件损坏，其余已解包";
    } catch (...) {
    }
    return lead + "\n" + ErrorText(error);
}

} // namespace kom::ui
