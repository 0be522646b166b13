/*
 * Makes each argument absolute, in order and without needing it to exist, then hands the list to
 * the drop.
 */
#include "ui/Drop.h"

namespace kom::ui {

namespace fs = std::filesystem;

PathListDrop DropOfArguments(const std::vector<fs::path>& arguments)
{
    std::vector<fs::path> paths;
    paths.reserve(arguments.size());
    for (const fs::path& argument : arguments)
        paths.push_back(fs::absolute(argument));
    return PathListDrop(std::move(paths));
}

} // namespace kom::ui
