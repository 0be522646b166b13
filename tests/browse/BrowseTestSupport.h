// An archive browser model driven as a window drives it, without one.
#pragma once

#include "browse/BrowseModel.h"
#include "ops/CatKom.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

namespace kom::test {

// An entry of a hand-made archive: content compressed, its Size stated.
inline ArchiveEntry Entry(const std::string& name, const std::string& content,
                          const std::string& fileTime = "3a210000")
{
    return {name, ZlibStream(content), "", std::to_string(content.size()), "", fileTime};
}

// The decoded bytes of the archive's entry of this name (as `kom cat`).
inline std::string EntryBytes(const std::filesystem::path& archive, const std::string& name)
{
    MemoryStream out;
    CatKom(archive, {name}, out, {}, false);
    return {reinterpret_cast<const char*>(out.Data()), out.Size()};
}

// The window's wake-up: the test waits for it, then calls Arrived as the
// window's handler does.
class TestWindow {
    // Before the model, which its workers' wake-ups reach until it is gone.
    std::mutex mutex_;
    std::condition_variable woken_;
    unsigned wakes_ = 0;

public:
    TestWindow() : model([this] { return Wake(); }) {}

    // Until the check has ended (or stopped).
    void WaitForCheck()
    {
        while (model.Check().state == browse::CheckProgress::State::Running)
            Pump();
    }
    // Until no job runs.
    void WaitForJob()
    {
        while (model.JobRunning())
            Pump();
    }

    browse::BrowseModel model;

private:
    bool Wake()
    {
        {
            const std::lock_guard lock(mutex_);
            ++wakes_;
        }
        woken_.notify_one();
        return true;
    }
    void Pump()
    {
        {
            std::unique_lock lock(mutex_);
            woken_.wait(lock, [this] { return wakes_ > 0; });
            wakes_ = 0;
        }
        model.Arrived();
    }
};

} // namespace kom::test
