/*
 * Catches what work throws, then calls finished outside the try, so its own exceptions are not
 * caught here.
 */
#include "ui/OperationRunner.h"

namespace kom::ui {

void InlineRunner::Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished)
{
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    finished(error);
}

} // namespace kom::ui
