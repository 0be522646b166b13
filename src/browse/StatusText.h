// The browser's status line: what is shown, what is selected, how far the
// check (or a job) has come and what it found.
#pragma once

#include "browse/BrowseModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kom::browse {

struct StatusNumbers {
    std::size_t shown = 0;
    std::size_t entries = 0;
    std::uint64_t shownBytes = 0;
    std::size_t selected = 0;
    std::uint64_t selectedBytes = 0;
    CheckProgress check;
    bool jobRunning = false;
    unsigned jobPercent = 0;
    std::string cutOff;   // what a cut-off archive lost, "" for a whole one
};

// "1,234 of 5,000 entries shown (12.5 MiB) · 3 selected (1.2 KiB) ·
// checking: 45%": each part a sentence of the catalog.
std::string StatusLine(const StatusNumbers& numbers);

// A number of bytes as a person reads it: "512 bytes", "12.5 KiB", "3.0 GiB".
std::string SizeText(std::uint64_t bytes);

} // namespace kom::browse
