#include "browse/BrowseModel.h"

#include "browse/Parallel.h"
#include "browse/RowFilter.h"
#include "browse/RowOrder.h"
#include "browse/StatusText.h"
#include "cli/ListedText.h"
#include "cli/TerminalText.h"
#include "format/NumberText.h"
#include "names/EntryName.h"
#include "names/NamePattern.h"
#include "ops/VerifyKom.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

namespace kom::browse {

namespace {

// Beside an entry's verdict in its byte: Windows cannot hold its name. Found
// apart from the data's check, on every core, and shown for an intact entry.
constexpr std::uint8_t kNameWarning = 0x80;

// Passes a worker's progress on to the window at most every 50 ms: a check
// of a million small entries would otherwise wake the window for nearly
// each of them, and every wake-up costs the window a redraw and the check
// a system call. Bytes worked meanwhile are added up and passed on whole;
// the end of the work is told apart, always.
class PacedProgress final : public ProgressObserver {
public:
    explicit PacedProgress(ProgressObserver& to) : to_(to) {}

    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override { to_.Started(totalEntries, totalBytes); }
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override
    {
        if (Due())
            to_.Advanced(entriesDone, bytesDone);
    }
    void Worked(std::uint64_t bytes) override
    {
        unworked_.fetch_add(bytes, std::memory_order_relaxed);
        if (Due())
            to_.Worked(unworked_.exchange(0));
    }

private:
    bool Due()
    {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        std::int64_t next = next_.load(std::memory_order_relaxed);
        return now >= next && next_.compare_exchange_strong(next, now + 50'000);
    }

    ProgressObserver& to_;
    std::atomic<std::int64_t> next_{0};
    std::atomic<std::uint64_t> unworked_{0};
};

} // namespace

// The background check: VerifyIndex on a worker, a verdict byte per entry.
struct BrowseModel::CheckRun {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    ui::ProgressRelay relay;
    std::atomic<std::size_t> damaged{0};
    std::atomic<std::size_t> warnings{0};
    std::mutex mutex;                                                // guards what follows
    std::vector<std::pair<std::uint32_t, std::string>> reasons;     // the first few, in table order
    std::string archiveProblem;
    std::thread worker;

    ~CheckRun()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }
};

// A job of the front end's (an extraction, entries taken out).
struct BrowseModel::JobRun {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    ui::ProgressRelay relay;
    std::exception_ptr error;   // written by the worker, read after join
    std::function<void(const JobEnd&)> finished;
    std::thread worker;

    ~JobRun()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }
};

BrowseModel::BrowseModel(ui::WakeWindow wake) : wake_(std::move(wake))
{
    if (!wake_)
        wake_ = [] { return true; };
}

BrowseModel::~BrowseModel()
{
    StopJob();
    StopCheck();
}

bool BrowseModel::Open(const std::filesystem::path& archiveGiven)
{
    // A copy first: the path may be ArchivePath(), which Close empties.
    const std::filesystem::path archive = archiveGiven;
    Close();
    if (!Load(archive))
        return false;
    StartCheck();
    return true;
}

bool BrowseModel::Load(const std::filesystem::path& archive)
{
    path_ = archive;
    try {
        archive_ = std::make_unique<OpenedArchive>(OpenArchive(archive, EntriesPastEnd::Kept));
    } catch (const std::exception& error) {
        failure_ = cli::TerminalText(error.what());
        return false;
    }
    readAs_ = archive_->file.Stamp();
    const std::size_t n = archive_->index.entries.size();
    if (n > UINT32_MAX) {
        archive_.reset();
        failure_ = cli::TerminalText(Error(archive, _("the archive holds too many entries to be shown")).what());
        return false;
    }
    if (const std::optional<CutOff> cut = CutOffOf(archive_->index))
        cutOffText_ = cli::TerminalText(kom::CutOffText(Utf8FromPath(archive), *cut));
    verdicts_ = std::make_unique<std::atomic<std::uint8_t>[]>(n);
    for (std::size_t e = 0; e < n; ++e)
        verdicts_[e].store(static_cast<std::uint8_t>(
                               PastEndProblem(archive_->index, archive_->index.entries[e]) ? Verdict::CutOff
                                                                                           : Verdict::Unchecked),
                           std::memory_order_relaxed);
    sizes_.resize(n);
    for (std::size_t e = 0; e < n; ++e)
        sizes_[e] = static_cast<std::uint32_t>(std::max<std::int64_t>(ListedSize(archive_->index.entries[e]), 0));
    selected_.assign(n, false);
    rows_.resize(n);
    for (std::size_t e = 0; e < n; ++e)
        rows_[e] = static_cast<std::uint32_t>(e);
    shownSize_ = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
    return true;
}

namespace {

bool SameText(const TableText& a, const TableText& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Whether an entry of the archive read again holds the stream the old
// entry held, as far as the table tells: an edit keeps an entry's bytes
// and its texts, all but a CheckSum that it chains again (a number stays a
// number, a text that is none stays as it is).
bool SameStoredEntry(const IndexedEntry& a, const IndexedEntry& b)
{
    if (a.name != b.name || a.compressedSize != b.compressedSize || !SameText(a.record.size, b.record.size) ||
        !SameText(a.record.compressedSize, b.record.compressedSize) ||
        !SameText(a.record.fileTime, b.record.fileTime) || !SameText(a.record.algorithm, b.record.algorithm))
        return false;
    const bool numberA = ParseHex(a.record.checkSum).has_value();
    return numberA == ParseHex(b.record.checkSum).has_value() &&
           (numberA || SameText(a.record.checkSum, b.record.checkSum));
}

constexpr std::uint32_t kNoEntry = UINT32_MAX;

// Each entry of a table told apart from the others of its name: how many
// of that name come before it, and how many there are. One open-addressed
// table of entry numbers and a few numbers per entry: a million names
// cost no allocation each, and a name a million entries share costs no
// more than a million names.
class NameRanks {
public:
    explicit NameRanks(const std::vector<IndexedEntry>& entries)
        : entries_(entries), rank_(entries.size()), first_(entries.size()), count_(entries.size(), 0),
          start_(entries.size(), 0), order_(entries.size())
    {
        std::size_t size = 16;
        while (size < entries.size() * 2)
            size <<= 1;
        slots_.assign(size, kNoEntry);
        mask_ = size - 1;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::uint32_t& slot = slots_[Probe(entries[e].name)];
            if (slot == kNoEntry)
                slot = static_cast<std::uint32_t>(e);
            first_[e] = slot;
            rank_[e] = count_[slot]++;
        }
        // The entries of each name one after the other, in table order.
        std::uint32_t next = 0;
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (first_[e] == e) {
                start_[e] = next;
                next += count_[e];
            }
        for (std::size_t e = 0; e < entries.size(); ++e)
            order_[start_[first_[e]] + rank_[e]] = static_cast<std::uint32_t>(e);
    }

    std::uint32_t RankOf(std::size_t e) const { return rank_[e]; }
    std::uint32_t CountOf(std::size_t e) const { return count_[first_[e]]; }
    // The entry of that name with rank others of it before it; kNoEntry for none.
    std::uint32_t Find(std::string_view name, std::uint32_t rank) const
    {
        const std::uint32_t first = slots_[Probe(name)];
        if (first == kNoEntry || rank >= count_[first])
            return kNoEntry;
        return order_[start_[first] + rank];
    }

private:
    std::size_t Probe(std::string_view name) const
    {
        std::size_t at = std::hash<std::string_view>{}(name) & mask_;
        while (slots_[at] != kNoEntry && entries_[slots_[at]].name != name)
            at = (at + 1) & mask_;
        return at;
    }

    const std::vector<IndexedEntry>& entries_;
    std::vector<std::uint32_t> rank_;    // by entry
    std::vector<std::uint32_t> first_;   // by entry: the first of its name
    std::vector<std::uint32_t> count_;   // by the first of a name
    std::vector<std::uint32_t> start_;   // by the first of a name: where its entries begin in order_
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

} // namespace

bool BrowseModel::ReadAgain(const std::vector<std::string>& rewritten, const std::optional<FileStamp>& written)
{
    if (!archive_)
        return Open(path_);
    StopJob();
    StopCheck();
    // What was shown, and what the check found of it.
    const std::unique_ptr<OpenedArchive> before = std::move(archive_);
    const std::unique_ptr<std::atomic<std::uint8_t>[]> verdictsBefore = std::move(verdicts_);
    const std::unique_ptr<CheckRun> runBefore = std::move(checkRun_);
    const std::vector<bool> selectedBefore = std::move(selected_);
    const std::optional<std::uint32_t> focus = focus_, anchor = anchor_;
    const std::optional<Column> sortColumn = sortColumn_;
    const bool sortReversed = sortReversed_;
    const std::string filter = filter_;
    const Show show = show_;
    const std::filesystem::path path = path_;

    Close();   // the private folder stays
    if (!Load(path))
        return false;
    if (written)
        readAs_ = *written;
    const std::vector<IndexedEntry>& old = before->index.entries;
    const std::vector<IndexedEntry>& now = archive_->index.entries;
    // Each new entry's old one: the entry of its name with as many of that
    // name before it (an edit keeps the order of the entries it keeps).
    const NameRanks oldNames(old);
    const NameRanks names(now);
    std::vector<std::uint32_t> oldOf(now.size(), kNoEntry);
    for (std::size_t e = 0; e < now.size(); ++e)
        oldOf[e] = oldNames.Find(now[e].name, names.RankOf(e));
    std::vector<bool> rewrote(now.size(), false);
    for (const std::string& name : rewritten)
        for (std::uint32_t rank = 0, e; (e = names.Find(name, rank)) != kNoEntry; ++rank)
            rewrote[e] = true;

    // A kept entry's stream is the old one byte for byte, and an edit
    // keeps each kept entry's link of the CheckSum chain as verify found
    // it: its verdict stands. Entries of a name whose count changed are
    // told apart by nothing the table holds: checked again, as are the
    // rewritten, those whose texts changed and those not checked before.
    std::vector<std::size_t> chosen, relinked;
    std::vector<std::pair<std::uint32_t, std::string>> reasons;
    std::size_t damaged = 0, warnings = 0;
    const auto reasonBefore = [&](std::uint32_t o) -> const std::string* {
        if (!runBefore)
            return nullptr;
        const auto& list = runBefore->reasons;
        const auto found = std::lower_bound(list.begin(), list.end(), o,
                                            [](const auto& reason, std::uint32_t e) { return reason.first < e; });
        return found != list.end() && found->first == o ? &found->second : nullptr;
    };
    for (std::size_t e = 0; e < now.size(); ++e) {
        if (static_cast<Verdict>(verdicts_[e].load(std::memory_order_relaxed)) == Verdict::CutOff)
            continue;
        const std::uint32_t o = oldOf[e];
        const bool kept = o != kNoEntry && !rewrote[e] &&
                          oldNames.CountOf(o) == names.CountOf(e) && SameStoredEntry(old[o], now[e]);
        const std::uint8_t byte = kept ? verdictsBefore[o].load(std::memory_order_relaxed) : 0;
        const auto verdict = static_cast<Verdict>(byte & ~kNameWarning);
        if (!kept || verdict == Verdict::Unchecked || verdict == Verdict::CutOff) {
            chosen.push_back(e);
            continue;
        }
        if (verdict == Verdict::CheckSumBroken) {
            // Its reason says where the chain stands, which the edit moved.
            relinked.push_back(e);
            continue;
        }
        verdicts_[e].store(byte, std::memory_order_relaxed);
        if (verdict != Verdict::Intact) {
            ++damaged;
            if (const std::string* reason = reasonBefore(o))
                reasons.emplace_back(static_cast<std::uint32_t>(e), *reason);
        } else if (byte & kNameWarning) {
            ++warnings;
        }
    }

    // The view as it was, for the entries still there.
    for (std::size_t e = 0; e < now.size(); ++e) {
        if (oldOf[e] == kNoEntry)
            continue;
        if (selectedBefore[oldOf[e]]) {
            selected_[e] = true;
            ++selectedCount_;
        }
        if (focus == oldOf[e])
            focus_ = static_cast<std::uint32_t>(e);
        if (anchor == oldOf[e])
            anchor_ = static_cast<std::uint32_t>(e);
    }
    filter_ = filter;
    show_ = show;
    Refilter(false);   // which counts the selection's size again
    SortBy(sortColumn, sortReversed);
    RunCheck(CheckOnly{std::move(chosen), std::move(relinked)}, std::move(reasons), damaged, warnings);
    return true;
}
void BrowseModel::Close()
{
    StopJob();
    StopCheck();
    archive_.reset();
    path_.clear();
    failure_.clear();
    cutOffText_.clear();
    rows_.clear();
    rows_.shrink_to_fit();
    order_.reset();
    sortColumn_.reset();
    sortReversed_ = false;
    filter_.clear();
    show_ = Show::All;
    differing_.clear();
    selected_.clear();
    sizes_.clear();
    sizes_.shrink_to_fit();
    selectedCount_ = 0;
    selectedSize_ = 0;
    shownSize_ = 0;
    focus_.reset();
    anchor_.reset();
    focusRow_.reset();
    verdicts_.reset();
    check_ = {};
}

std::string BrowseModel::WindowTitle() const
{
    if (path_.empty())
        return "komview";
    // TRANSLATORS: the window's title: {0} is the archive's file name.
    return Fill(_("{0} — komview"), {cli::TerminalText(Utf8FromPath(path_.filename()))});
}

std::string BrowseModel::EmptyText() const
{
    if (!failure_.empty())
        return failure_;
    return _("Drop an archive on this window to see what it holds.");
}

const ArchiveIndex* BrowseModel::Index() const
{
    return archive_ ? &archive_->index : nullptr;
}

std::size_t BrowseModel::EntryCount() const
{
    return archive_ ? archive_->index.entries.size() : 0;
}

std::optional<std::size_t> BrowseModel::RowOfEntry(std::size_t entry) const
{
    const auto found = std::find(rows_.begin(), rows_.end(), static_cast<std::uint32_t>(entry));
    if (found == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - rows_.begin());
}

std::string BrowseModel::CellText(std::size_t row, Column column) const
{
    const std::size_t e = rows_[row];
    const ArchiveIndex& index = archive_->index;
    const IndexedEntry& entry = index.entries[e];
    switch (column) {
    case Column::Name: return cli::TerminalText(entry.name);
    case Column::Size: return std::to_string(ListedSize(entry));
    case Column::Packed: return std::to_string(entry.compressedSize);
    case Column::Ratio:
        return PastEndProblem(index, entry) ? std::string(cli::kCutRatio)
                                            : cli::RatioText(ListedSize(entry), entry.compressedSize);
    case Column::Time: return cli::DateTimeText(entry.record.fileTime);
    case Column::Check: return VerdictText(VerdictOf(e));
    }
    return {};
}

// --- Sorting

void BrowseModel::ClickHeader(Column column)
{
    if (sortColumn_ != column)
        SortBy(column, false);
    else if (!sortReversed_)
        SortBy(column, true);
    else
        SortBy(std::nullopt);
}

void BrowseModel::SortBy(std::optional<Column> column, bool reversed)
{
    if (!archive_)
        return;
    // The check column's order is that of the verdicts now: made again each time.
    if (column != sortColumn_ || column == Column::Check)
        order_.reset();
    sortColumn_ = column;
    sortReversed_ = column && reversed;
    if (column && !order_)
        order_ = std::make_unique<ColumnOrder>(
            OrderOf(archive_->index, *column, [this](std::size_t e) { return VerdictOf(e); }));
    ApplyOrder();
}

void BrowseModel::ApplyOrder()
{
    focusRow_.reset();
    std::vector<bool> shown(EntryCount(), false);
    for (const std::uint32_t e : rows_)
        shown[e] = true;
    if (!order_) {
        std::size_t r = 0;
        for (std::size_t e = 0; e < shown.size(); ++e)
            if (shown[e])
                rows_[r++] = static_cast<std::uint32_t>(e);
        return;
    }
    rows_ = Arrange(*order_, shown, sortReversed_);
}

// --- Filter

void BrowseModel::SetFilter(std::string_view text)
{
    if (text == filter_)
        return;
    const bool narrowing = NameFilter(text).Narrows(NameFilter(filter_));
    filter_ = text;
    Refilter(narrowing);
}

void BrowseModel::SetShow(Show show)
{
    if (show == show_)
        return;
    const bool narrowing = show_ == Show::All;
    show_ = show;
    Refilter(narrowing);
}

void BrowseModel::SetDiffering(std::vector<bool> differing)
{
    differing_ = std::move(differing);
    if (show_ == Show::DifferingOnly)
        Refilter(false);
}

void BrowseModel::Refilter(bool narrowing)
{
    if (!archive_)
        return;
    focusRow_.reset();
    const ArchiveIndex& index = archive_->index;
    // Narrowing reads the names of the rows shown only; while they are
    // most of the table, reading all names in table order (and putting the
    // rows kept in the sort's order) is faster than reading them in the
    // sort's order, which visits the table at random.
    narrowing = narrowing && (!order_ || rows_.size() * 2 < index.entries.size());
    std::vector<std::uint32_t> from;
    if (narrowing) {
        from = std::move(rows_);
    } else {
        from.resize(index.entries.size());
        for (std::size_t e = 0; e < from.size(); ++e)
            from[e] = static_cast<std::uint32_t>(e);
    }
    if (show_ == Show::DamagedOnly)
        std::erase_if(from, [this](std::uint32_t e) { return !IsDamage(VerdictOf(e)); });
    if (show_ == Show::DifferingOnly)
        std::erase_if(from, [this](std::uint32_t e) { return e >= differing_.size() || !differing_[e]; });
    rows_ = NameFilter(filter_).Keep(index, from);
    // Rows kept from those shown keep their order; all others take the column's.
    if (!narrowing && order_)
        ApplyOrder();
    RecountSelection();
}

void BrowseModel::RecountSelection()
{
    if (selectedCount_ == 0) {
        shownSize_ = 0;
        for (const std::uint32_t e : rows_)
            shownSize_ += sizes_[e];
        if (focus_ && !RowOfEntry(*focus_))
            focus_.reset();
        return;
    }
    // A filter drops from the selection the entries it hides.
    std::vector<bool> kept(EntryCount(), false);
    selectedCount_ = 0;
    selectedSize_ = 0;
    shownSize_ = 0;
    for (const std::uint32_t e : rows_) {
        const std::uint64_t size = sizes_[e];
        shownSize_ += size;
        if (selected_[e]) {
            kept[e] = true;
            ++selectedCount_;
            selectedSize_ += size;
        }
    }
    selected_ = std::move(kept);
    if (focus_ && !RowOfEntry(*focus_))
        focus_.reset();
    if (anchor_ && !selected_[*anchor_])
        anchor_.reset();
}

// --- Selection

bool BrowseModel::IsSelected(std::size_t row) const
{
    return row < rows_.size() && selected_[rows_[row]];
}

std::optional<std::size_t> BrowseModel::FocusRow() const
{
    if (!focus_)
        return std::nullopt;
    if (!focusRow_ || *focusRow_ >= rows_.size() || rows_[*focusRow_] != *focus_)
        focusRow_ = RowOfEntry(*focus_);
    return focusRow_;
}

void BrowseModel::ClearSelection()
{
    std::fill(selected_.begin(), selected_.end(), false);
    selectedCount_ = 0;
    selectedSize_ = 0;
}

void BrowseModel::SelectRange(std::size_t from, std::size_t to)
{
    if (from > to)
        std::swap(from, to);
    for (std::size_t r = from; r <= to && r < rows_.size(); ++r) {
        const std::uint32_t e = rows_[r];
        if (!selected_[e]) {
            selected_[e] = true;
            ++selectedCount_;
            selectedSize_ += sizes_[e];
        }
    }
}

void BrowseModel::Click(std::size_t row, Modifiers modifiers)
{
    if (row >= rows_.size())
        return;
    const std::uint32_t e = rows_[row];
    if (modifiers.ctrl && !modifiers.shift) {
        const std::uint64_t size = sizes_[e];
        selected_[e] = !selected_[e];
        selectedCount_ += selected_[e] ? 1 : -1;
        selectedSize_ = selected_[e] ? selectedSize_ + size : selectedSize_ - size;
        anchor_ = e;
    } else if (modifiers.shift) {
        const std::optional<std::size_t> anchorRow = anchor_ ? RowOfEntry(*anchor_) : std::nullopt;
        if (!modifiers.ctrl)
            ClearSelection();
        SelectRange(anchorRow.value_or(row), row);
        if (!anchorRow)
            anchor_ = e;
    } else {
        ClearSelection();
        SelectRange(row, row);
        anchor_ = e;
    }
    focus_ = e;
    focusRow_ = row;
}

void BrowseModel::Move(Action move, Modifiers modifiers, std::size_t pageRows)
{
    if (rows_.empty() || !IsMove(move))
        return;
    const std::size_t last = rows_.size() - 1;
    const std::optional<std::size_t> at = FocusRow();
    const std::size_t page = std::max<std::size_t>(pageRows, 1);
    std::size_t to = 0;
    switch (move) {
    case Action::MoveUp: to = at ? (*at > 0 ? *at - 1 : 0) : 0; break;
    case Action::MoveDown: to = at ? std::min(*at + 1, last) : 0; break;
    case Action::MovePageUp: to = at ? (*at > page ? *at - page : 0) : 0; break;
    case Action::MovePageDown: to = at ? std::min(*at + page, last) : std::min(page, last); break;
    case Action::MoveHome: to = 0; break;
    case Action::MoveEnd: to = last; break;
    default: return;
    }
    if (modifiers.ctrl && !modifiers.shift) {
        // The focus moves alone; Ctrl+Space or a Ctrl+click then toggles.
        focus_ = rows_[to];
        focusRow_ = to;
        return;
    }
    Modifiers click;
    click.shift = modifiers.shift;
    if (modifiers.shift && !anchor_ && at)
        anchor_ = rows_[*at];
    Click(to, click);
}

void BrowseModel::SelectAll()
{
    ClearSelection();
    if (!rows_.empty())
        SelectRange(0, rows_.size() - 1);
}

std::vector<std::size_t> BrowseModel::SelectedEntries() const
{
    std::vector<std::size_t> entries;
    entries.reserve(selectedCount_);
    for (const std::uint32_t e : rows_)
        if (selected_[e])
            entries.push_back(e);
    return entries;
}

std::vector<std::size_t> BrowseModel::ChosenEntries() const
{
    if (selectedCount_ > 0)
        return SelectedEntries();
    return {rows_.begin(), rows_.end()};
}

// --- Check

Verdict BrowseModel::VerdictOf(std::size_t entry) const
{
    const std::uint8_t byte = verdicts_[entry].load(std::memory_order_relaxed);
    const auto verdict = static_cast<Verdict>(byte & ~kNameWarning);
    return verdict == Verdict::Intact && (byte & kNameWarning) ? Verdict::WindowsName : verdict;
}

std::string BrowseModel::ReasonOf(std::size_t entry) const
{
    if (!archive_)
        return {};
    if (const std::optional<std::string> pastEnd = PastEndProblem(archive_->index, archive_->index.entries[entry]))
        return *pastEnd;
    if (VerdictOf(entry) == Verdict::WindowsName)
        return WindowsNameProblem(archive_->index.entries[entry].name).value_or("");
    if (!checkRun_)
        return {};
    const std::lock_guard lock(checkRun_->mutex);
    const auto& reasons = checkRun_->reasons;
    const auto found = std::lower_bound(reasons.begin(), reasons.end(), entry,
                                        [](const auto& reason, std::size_t e) { return reason.first < e; });
    return found != reasons.end() && found->first == entry ? found->second : std::string();
}

void BrowseModel::StopCheck()
{
    if (checkRun_) {
        checkRun_->stop = true;
        if (checkRun_->worker.joinable())
            checkRun_->worker.join();
        if (check_.state == CheckProgress::State::Running)
            check_.state = CheckProgress::State::Stopped;
    }
}

void BrowseModel::StartCheck()
{
    if (!archive_)
        return;
    StopCheck();
    const std::size_t n = EntryCount();
    for (std::size_t e = 0; e < n; ++e)
        if (VerdictOf(e) != Verdict::CutOff)
            verdicts_[e].store(static_cast<std::uint8_t>(Verdict::Unchecked), std::memory_order_relaxed);
    RunCheck(std::nullopt, {}, 0, 0);
}

void BrowseModel::RunCheck(std::optional<CheckOnly> only,
                           std::vector<std::pair<std::uint32_t, std::string>> reasons, std::size_t damaged,
                           std::size_t warnings)
{
    StopCheck();
    checkRun_.reset();
    // Every verdict found from here on lands in bits that are 0 now.
    check_ = {};
    check_.state = CheckProgress::State::Running;
    check_.damaged = damaged;
    check_.warnings = warnings;
    if (only) {
        check_.entriesTotal = only->decoded.size();
        for (const std::size_t e : only->decoded)
            if (VerdictOf(e) != Verdict::CutOff)
                check_.bytesTotal += static_cast<std::uint64_t>(archive_->index.entries[e].compressedSize);
    } else {
        check_.entriesTotal = EntryCount();
        check_.bytesTotal = archive_->index.dataEnd - archive_->index.dataStart;
    }
    auto run = std::make_unique<CheckRun>();
    CheckRun* const r = run.get();
    r->relay.SetWake(wake_);
    r->reasons = std::move(reasons);
    r->damaged = damaged;
    r->warnings = warnings;
    checkRun_ = std::move(run);
    const OpenedArchive* const archive = archive_.get();
    std::atomic<std::uint8_t>* const verdicts = verdicts_.get();
    r->worker = std::thread([this, r, archive, verdicts, only = std::move(only)] {
        PacedProgress paced(r->relay);
        OperationOptions options;
        options.progress = &paced;
        options.stop = &r->stop;
        const std::size_t count = only ? only->decoded.size() : archive->index.entries.size();
        const auto entryAt = [&](std::size_t k) { return only ? only->decoded[k] : k; };
        ForStretches(count, Stretches(count, 1 << 14), [&](std::size_t from, std::size_t to, std::size_t) {
            for (std::size_t k = from; k < to; ++k)
                if (WindowsNameProblem(archive->index.entries[entryAt(k)].name))
                    verdicts[entryAt(k)].fetch_or(kNameWarning, std::memory_order_relaxed);
        });
        // In table order, on the one thread that takes the check's results
        // in order: as little as can be.
        const auto heard = [&](std::size_t e, EntryFinding finding, std::string_view problem) {
            Verdict verdict = Verdict::Intact;
            switch (finding) {
            case EntryFinding::Intact: break;
            case EntryFinding::Damaged: verdict = Verdict::Damaged; break;
            case EntryFinding::CheckSumBroken: verdict = Verdict::CheckSumBroken; break;
            case EntryFinding::CutOff: verdict = Verdict::CutOff; break;
            }
            const std::uint8_t byte =
                verdicts[e].fetch_or(static_cast<std::uint8_t>(verdict), std::memory_order_relaxed);
            if (verdict == Verdict::Intact) {
                if (byte & kNameWarning)
                    ++r->warnings;
            } else {
                ++r->damaged;
                const std::lock_guard lock(r->mutex);
                if (r->reasons.size() < kMostProblemsListed) {
                    // Among the reasons carried over from before, in table order.
                    const auto at = std::lower_bound(
                        r->reasons.begin(), r->reasons.end(), e,
                        [](const auto& reason, std::size_t entry) { return reason.first < entry; });
                    r->reasons.emplace(at, static_cast<std::uint32_t>(e), cli::TerminalText(problem));
                }
            }
        };
        // Where a kept entry's data decodes, as the check before found it.
        // The chain asks only of an entry whose link does not follow, and
        // such an entry is Damaged only where its data does not decode.
        const auto known = [&](std::size_t e) -> std::optional<bool> {
            const auto verdict = static_cast<Verdict>(verdicts[e].load(std::memory_order_relaxed) & ~kNameWarning);
            if (verdict == Verdict::Unchecked || verdict == Verdict::CutOff)
                return std::nullopt;
            return verdict != Verdict::Damaged;
        };
        try {
            const VerifyReport report = only ? VerifyEntries(archive->file, archive->index, path_, only->decoded,
                                                             only->relinked, options, heard, known)
                                             : VerifyIndex(archive->file, archive->index, path_, options, heard);
            const std::lock_guard lock(r->mutex);
            for (const Problem& problem : report.problems)
                if (problem.entry.empty()) {
                    r->archiveProblem = cli::TerminalText(problem.what);
                    break;
                }
        } catch (const std::exception&) {
            // Stopped, or the archive could not be read again: the verdicts so far stand.
        }
        r->ended = true;
        while (!wake_())
            std::this_thread::yield();
    });
}

void BrowseModel::CancelWork()
{
    StopCheck();
    if (job_)
        job_->stop = true;
}

bool BrowseModel::CancelOrClear()
{
    if (WorkRunning()) {
        CancelWork();
        return true;
    }
    if (filter_.empty())
        return false;
    SetFilter("");
    return true;
}

bool BrowseModel::WorkRunning() const
{
    return check_.state == CheckProgress::State::Running || job_ != nullptr;
}

bool BrowseModel::Arrived()
{
    bool changed = false;
    if (checkRun_) {
        CheckRun& r = *checkRun_;
        if (const std::optional<ui::ProgressNumbers> numbers = r.relay.Arrived()) {
            check_.entriesDone = numbers->entriesDone;
            check_.bytesDone = numbers->bytesDone;
            changed = true;
        }
        const std::size_t damaged = r.damaged.load();
        if (damaged != check_.damaged || r.warnings.load() != check_.warnings) {
            check_.damaged = damaged;
            check_.warnings = r.warnings.load();
            changed = true;
            if (show_ == Show::DamagedOnly)
                Refilter(false);
        }
        if (r.ended && check_.state == CheckProgress::State::Running) {
            r.worker.join();
            const bool stopped = r.stop.load();
            check_.state = stopped ? CheckProgress::State::Stopped : CheckProgress::State::Done;
            if (!stopped) {
                check_.entriesDone = check_.entriesTotal;
                check_.bytesDone = check_.bytesTotal;
            }
            const std::lock_guard lock(r.mutex);
            check_.archiveProblem = r.archiveProblem;
            changed = true;
        }
    }
    if (job_) {
        if (const std::optional<ui::ProgressNumbers> numbers = job_->relay.Arrived()) {
            const std::uint64_t total = std::max<std::uint64_t>(numbers->bytesTotal, 1);
            jobPercent_ = static_cast<unsigned>(std::min<std::uint64_t>(numbers->bytesDone * 100 / total, 100));
            changed = true;
        }
        if (job_->ended) {
            std::unique_ptr<JobRun> ended = std::move(job_);
            ended->worker.join();
            if (ended->finished)
                ended->finished(JobEnd{ended->error});
            changed = true;
        }
    }
    return changed;
}

// --- Status line

std::string BrowseModel::StatusText() const
{
    if (!archive_)
        return EmptyText();
    StatusNumbers numbers;
    numbers.shown = rows_.size();
    numbers.entries = EntryCount();
    numbers.shownBytes = shownSize_;
    numbers.selected = selectedCount_;
    numbers.selectedBytes = selectedSize_;
    numbers.check = check_;
    if (job_) {
        numbers.jobRunning = true;
        numbers.jobPercent = jobPercent_;
    }
    numbers.cutOff = cutOffText_;
    return StatusLine(numbers);
}

// --- Plans

std::string BrowseModel::NamesToCopy() const
{
    std::string text;
    for (const std::size_t e : ChosenEntries()) {
        text += archive_->index.entries[e].name;
        text += '\n';
    }
    return text;
}

ExtractRequest BrowseModel::ExtractionPlan(const std::filesystem::path& folder) const
{
    ExtractRequest request;
    request.archive = path_;
    request.outputFolder = folder;
    // Each entry by its exact name: "*", "?", "[" and "\" in it are plain,
    // and letter case counts, so that no other entry is chosen with it.
    request.ignoreCase = false;
    const std::vector<std::size_t> chosen = ChosenEntries();
    if (chosen.size() == EntryCount())
        return request;   // every entry
    request.patterns.reserve(chosen.size());
    for (const std::size_t e : chosen)
        request.patterns.push_back(PlainPattern(archive_->index.entries[e].name));
    return request;
}

OpenDecision BrowseModel::OpenPlan(std::size_t row) const
{
    return DecideOpen(archive_->index.entries[rows_[row]].name, RunRules::OfThisSystem());
}

// --- Jobs

void BrowseModel::StopJob()
{
    if (job_) {
        job_->stop = true;
        if (job_->worker.joinable())
            job_->worker.join();
        job_.reset();
    }
}

void BrowseModel::RunJob(std::function<void(const OperationOptions&)> work, std::function<void(const JobEnd&)> finished)
{
    StopCheck();
    StopJob();
    auto job = std::make_unique<JobRun>();
    JobRun* const j = job.get();
    j->finished = std::move(finished);
    j->relay.SetWake(wake_);
    job_ = std::move(job);
    jobPercent_ = 0;
    j->worker = std::thread([this, j, work = std::move(work)] {
        PacedProgress paced(j->relay);
        OperationOptions options;
        options.progress = &paced;
        options.stop = &j->stop;
        try {
            work(options);
        } catch (...) {
            j->error = std::current_exception();
        }
        j->ended = true;
        while (!wake_())
            std::this_thread::yield();
    });
}

std::filesystem::path BrowseModel::PrivateFolder() const
{
    return folder_ ? folder_->Path() : std::filesystem::path();
}

std::filesystem::path BrowseModel::MakePrivateFolder()
{
    if (!folder_)
        folder_ = std::make_unique<WindowFolder>();
    return folder_->Path();
}

void BrowseModel::TakeOut(std::vector<std::size_t> entries,
                          std::function<void(const JobEnd&, const std::vector<std::filesystem::path>&)> finished)
{
    if (!archive_)
        return;
    try {
        if (!folder_)
            folder_ = std::make_unique<WindowFolder>();
    } catch (...) {
        finished(JobEnd{std::current_exception()}, {});
        return;
    }
    ExtractRequest request;
    request.archive = path_;
    request.outputFolder = folder_->Path();
    request.ignoreCase = false;
    std::vector<std::filesystem::path> paths;
    for (const std::size_t e : entries) {
        const std::string_view name = archive_->index.entries[e].name;
        request.patterns.push_back(PlainPattern(name));
        // WhyUnsafe let the name into the table: a plain name of a file in the folder.
        paths.push_back(folder_->Path() / PathFromUtf8(name));
    }
    auto result = std::make_shared<ExtractResult>();
    RunJob(
        [request, result, paths](const OperationOptions& options) {
            // A file left by an earlier take-out is not this one's.
            for (const std::filesystem::path& path : paths) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
            *result = ExtractKom(request, options);
        },
           [result, paths, archive = request.archive, finished = std::move(finished)](const JobEnd& end) {
               std::vector<std::filesystem::path> written;
               if (!end.error)
                   for (const std::filesystem::path& path : paths) {
                       std::error_code error;
                       if (std::filesystem::is_regular_file(path, error))
                           written.push_back(path);
                   }
               JobEnd told = end;
               if (!told.error && !result->damaged.empty())
                   told.error = std::make_exception_ptr(
                       DamagedEntriesError(archive, result->damaged, result->cutOff));
               finished(told, written);
           });
}

} // namespace kom::browse
