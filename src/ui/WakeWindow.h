// How a worker thread reaches the window's thread: each toolkit supplies it
// (a posted message, Fl::awake).
#pragma once

#include <functional>

namespace kom::ui {

// Queues a call on the window's thread. Returns false when the queue is
// full for now (the caller tries again); true once queued, or when there is
// no window left to tell.
using WakeWindow = std::function<bool()>;

} // namespace kom::ui
