// Events of a key held back until the key has been quiet for a while: an
// editor's save is often several writes (a flush, a rename, a write of its
// time), and each save is judged once, after the last of them. Pure: the
// caller gives the time, so that tests give theirs.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace kom::browse {

inline constexpr std::chrono::milliseconds kSaveQuiet{500};

template <class Key>
class Debounce {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit Debounce(std::chrono::steady_clock::duration quiet = kSaveQuiet) : quiet_(quiet) {}

    // An event of key at now: it is due once nothing more is heard of it for the quiet time.
    void Note(const Key& key, TimePoint now) { last_[key] = now; }

    // The keys quiet since the quiet time before now, each once, in key
    // order; they are forgotten until noted again.
    std::vector<Key> TakeDue(TimePoint now)
    {
        std::vector<Key> due;
        for (auto it = last_.begin(); it != last_.end();) {
            if (now - it->second >= quiet_) {
                due.push_back(it->first);
                it = last_.erase(it);
            } else {
                ++it;
            }
        }
        return due;
    }

    // When the next key falls due (the window's timer), nullopt with none waiting.
    std::optional<TimePoint> NextDue() const
    {
        std::optional<TimePoint> next;
        for (const auto& [key, last] : last_)
            if (!next || last + quiet_ < *next)
                next = last + quiet_;
        return next;
    }

private:
    std::chrono::steady_clock::duration quiet_;
    std::map<Key, TimePoint> last_;
};

} // namespace kom::browse
