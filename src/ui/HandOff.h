// What a komdrop started for paths sends to the komdrop window of the same
// user that is already open, so that one window works them all in turn.
// Free of any system: each front end carries the message its own way (a
// Unix socket, WM_COPYDATA) and checks who sent it; this part only writes
// it and reads it strictly.
//
// The message is a fixed lead, then each path in the system's own code
// units (bytes on Linux, UTF-16 on Windows) followed by a NUL. Every path
// is absolute: the sender made it so against its own working folder, as
// for the paths it was started with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::ui {

using HandOffChar = std::filesystem::path::value_type;
using HandOffText = std::basic_string<HandOffChar>;

// The most code units a message may hold, lead included. A sender whose
// paths do not fit opens its own window instead.
inline constexpr std::size_t kHandOffMostUnits = std::size_t{1} << 20;

// What is wrong with a message, for the receiver that refuses it.
enum class HandOffFault {
    None,
    TooLong,        // more than kHandOffMostUnits
    NotHandOff,     // without the lead
    NoPath,         // the lead alone
    Unterminated,   // something after the last NUL
    EmptyPath,      // two NULs in a row
    RelativePath,   // a path that is not absolute
};

struct HandOffMessage {
    HandOffFault fault = HandOffFault::None;
    std::vector<std::filesystem::path> paths;   // when fault is None: at least one
};

// The message for paths that are already absolute (DropOfArguments); none
// when it would be longer than kHandOffMostUnits, or a path is empty, holds
// a NUL or is not absolute.
std::optional<HandOffText> HandOffMessageFor(const std::vector<std::filesystem::path>& paths);

// Reads a message as it arrived, refusing anything but what
// HandOffMessageFor writes.
HandOffMessage ReadHandOffMessage(std::basic_string_view<HandOffChar> message);

} // namespace kom::ui
