// Every text the window shows, in one place for both front ends (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace kom::ui {

// The two refusals of a drop, with their captions.
inline constexpr const char* kOneItemText = "每次仅能拖入一个文件或文件夹";
inline constexpr const char* kOneItemCaption = "提示";
inline constexpr const char* kUnknownItemText = "讨厌... 这种东西人家不认识啦>.<";
inline constexpr const char* kUnknownItemCaption = "坏掉了";

// The question when the window is closed while an operation runs (Yes/No).
inline constexpr const char* kCancelAndCloseText = "正在处理，确定要取消并退出吗？";
inline constexpr const char* kCancelAndCloseCaption = "提示";

enum class OperationKind { Unpack, Pack };

// A count with its thousands grouped: 1120 -> "1,120".
std::string GroupedCount(std::uint64_t count);

// The share of bytes done, rounded down, at most 100: "37%". Nothing to do
// counts as nothing done yet.
std::string ProgressText(std::uint64_t bytesDone, std::uint64_t bytesTotal);

// Shown beside the idle picture after a successful operation.
std::string OutcomeText(std::size_t files);

// The error box of a failed operation: one line that says what failed, then
// the full reason (file, entry and the system's reason). For an archive with
// damaged entries the line says how many could not be written.
std::string FailureText(OperationKind kind, const std::exception_ptr& error);

// The reason alone: what() of a standard exception.
std::string ErrorText(const std::exception_ptr& error);

} // namespace kom::ui
