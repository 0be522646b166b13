/*
 * Keeps the state behind a window that lists an archive's entries: which rows are shown and in
 * what order, what is selected, what a background check found, and one job at a time. Rows are
 * entry numbers in the archive's table, while selection, sizes and verdicts are indexed by entry,
 * so sorting and filtering rewrite the rows alone and a selected entry stays selected wherever it
 * moves. Opening fills the arrays and then starts the check on a worker thread. Workers leave
 * results in atomics or under a mutex and wake the window, which must then call Arrived to take
 * them over and to end a finished job. A worker uses the model's archive and path through plain
 * pointers, so it is joined before those change.
 */
#include "browse/BrowseModel.h"

#include "browse/Parallel.h"
#include "browse/RowFilter.h"
#include "browse/RowOrder.h"
#include "browse/StatusText.h"
#include "cli/ListedText.h"
#include "cli/TerminalText.h"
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
    // The observer is held by reference and must outlive this object. Both workers build theirs on
    // their own stack over the relay of their run, which is destroyed only after the worker is
    // joined.
    explicit PacedProgress(ProgressObserver& to) : to_(to) {}

    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override { to_.Started(totalEntries, totalBytes); }
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override
    {
        // A call that comes too soon is dropped, not saved up as Worked's bytes are; the next one
        // that is due passes on its own numbers.
        if (Due())
            to_.Advanced(entriesDone, bytesDone);
    }
    void Worked(std::uint64_t bytes) override
    {
        // The bytes are added before the clock is asked, so a call that is not due still leaves
        // its share for a later one. The exchange takes the sum and sets it to 0 in one step, so
        // bytes added by another thread are passed on once, now or next time.
        unworked_.fetch_add(bytes, std::memory_order_relaxed);
        if (Due())
            to_.Worked(unworked_.exchange(0));
    }

private:
    // True for one caller per 50 ms, whichever thread it is on; Advanced and Worked share the
    // limit. After a pass at 1,000,000 µs the next is due at 1,050,000, so a call at 1,020,000
    // gets false. The first call passes, since next_ starts at 0.
    bool Due()
    {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        std::int64_t next = next_.load(std::memory_order_relaxed);
        // When two threads find the time due together, the exchange succeeds for one of them; the
        // other sees next_ changed and gets false.
        return now >= next && next_.compare_exchange_strong(next, now + 50'000);
    }

    ProgressObserver& to_;
    std::atomic<std::int64_t> next_{0};
    std::atomic<std::uint64_t> unworked_{0};
};

} // namespace

// The background check: VerifyIndex on a worker, a verdict byte per entry.
struct BrowseModel::CheckRun {
    // Set by the window's thread, read by the worker through its options. The worker sets ended as
    // its last result, after which joining it takes little time.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    ui::ProgressRelay relay;
    // Counted by the worker and compared by Arrived with the numbers last shown, which is how the
    // window learns of new findings.
    std::atomic<std::size_t> damaged{0};
    std::atomic<std::size_t> warnings{0};
    std::mutex mutex;                                                // guards what follows
    std::vector<std::pair<std::uint32_t, std::string>> reasons;     // the first few, in table order
    std::string archiveProblem;
    std::thread worker;

    // Joins before the fields go, because the worker writes to them through a plain pointer;
    // destroying a thread that is still joinable would also end the program.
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
    // Kept here until the job has ended; Arrived calls it on its own caller's thread, not on the
    // worker.
    std::function<void(const JobEnd&)> finished;
    std::thread worker;

    ~JobRun()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }
};

// With no wake given, one that reports success takes its place: the workers repeat the call until
// it returns true, so an empty or failing default would never let them end.
BrowseModel::BrowseModel(ui::WakeWindow wake) : wake_(std::move(wake))
{
    if (!wake_)
        wake_ = [] { return true; };
}

// The workers use wake_ and, for the check, path_ through this, so both are joined before any
// member is destroyed.
BrowseModel::~BrowseModel()
{
    StopJob();
    StopCheck();
}

// Shows another archive, or returns false with the reason in failure_, which EmptyText then gives.
// The former archive is closed first, so a failed opening does not bring it back; path_ stays set,
// and the title still names the file that failed.
bool BrowseModel::Open(const std::filesystem::path& archiveGiven)
{
    // A copy first: the path may be ArchivePath(), which Close empties.
    const std::filesystem::path archive = archiveGiven;
    Close();
    path_ = archive;
    try {
        archive_ = std::make_unique<OpenedArchive>(OpenArchive(archive, EntriesPastEnd::Kept));
    } catch (const std::exception& error) {
        failure_ = cli::TerminalText(error.what());
        return false;
    }
    readAs_ = archive_->file.Stamp();
    const std::size_t n = archive_->index.entries.size();
    // Rows hold entry numbers in 32 bits, so a larger table could not be told apart row by row.
    if (n > UINT32_MAX) {
        archive_.reset();
        failure_ = cli::TerminalText(Error(archive, _("the archive holds too many entries to be shown")).what());
        return false;
    }
    if (const std::optional<CutOff> cut = CutOffOf(archive_->index))
        cutOffText_ = cli::TerminalText(kom::CutOffText(Utf8FromPath(archive), *cut));
    verdicts_ = std::make_unique<std::atomic<std::uint8_t>[]>(n);
    // Entries whose data lies past the file's end are known from the index alone, so they get
    // their verdict before the check starts.
    for (std::size_t e = 0; e < n; ++e)
        verdicts_[e].store(static_cast<std::uint8_t>(
                               PastEndProblem(archive_->index, archive_->index.entries[e]) ? Verdict::CutOff
                                                                                           : Verdict::Unchecked),
                           std::memory_order_relaxed);
    sizes_.resize(n);
    // A listed size below 0 counts as 0 here, so that it cannot lower the sums of shown and
    // selected bytes.
    for (std::size_t e = 0; e < n; ++e)
        sizes_[e] = static_cast<std::uint32_t>(std::max<std::int64_t>(ListedSize(archive_->index.entries[e]), 0));
    selected_.assign(n, false);
    rows_.resize(n);
    for (std::size_t e = 0; e < n; ++e)
        rows_[e] = static_cast<std::uint32_t>(e);
    // The 64-bit start value makes the whole sum 64-bit: two entries of 3,000,000,000 bytes give
    // 6,000,000,000, which 32 bits could not hold.
    shownSize_ = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
    // Comes last, as the worker reads the archive and writes the verdicts as soon as it starts.
    StartCheck();
    return true;
}

// Puts the model back to no archive, sort, filter or selection. The private folder is not dropped
// here, so one made for an earlier archive is used again for the next.
void BrowseModel::Close()
{
    // Both workers end before anything is released: the check holds pointers to the archive and
    // the verdict bytes and reads path_. A job stopped here is dropped without its finished
    // function being called.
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

// Searches the rows from the start, so its time grows with the rows shown; FocusRow remembers the
// answer for that reason. Nothing is returned for an entry the filter hides.
std::optional<std::size_t> BrowseModel::RowOfEntry(std::size_t entry) const
{
    const auto found = std::find(rows_.begin(), rows_.end(), static_cast<std::uint32_t>(entry));
    if (found == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - rows_.begin());
}

// Needs an open archive and a row in range; neither is tested. The check column reads the verdict
// at the moment of the call, so its text may change while the check runs.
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
    // Clicks on one header go through three steps: the column's order, that order reversed, then
    // the table's own order. Another header starts at the first step.
    if (sortColumn_ != column)
        SortBy(column, false);
    else if (!sortReversed_)
        SortBy(column, true);
    else
        SortBy(std::nullopt);
}

void BrowseModel::SortBy(std::optional<Column> column, bool reversed)
{
    // Reversing the same column keeps the order made before and only arranges the rows anew, which
    // spares a second sort. Without a column, order_ ends up empty and ApplyOrder falls back to
    // the table's order.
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

// Rearranges the rows without changing which entries are among them. They are first marked by
// entry; reading the marks from the start then gives table order without sorting, so rows 5, 2, 9
// become 2, 5, 9.
void BrowseModel::ApplyOrder()
{
    focusRow_.reset();
    std::vector<bool> shown(EntryCount(), false);
    for (const std::uint32_t e : rows_)
        shown[e] = true;
    if (!order_) {
        // Writing over rows_ is possible here because the marks already hold its content, and
        // there are as many marks as rows.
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
    // Both filters are compared before filter_ is overwritten. When the new one can only keep
    // names the old one kept, the rows shown are enough to start from.
    const bool narrowing = NameFilter(text).Narrows(NameFilter(filter_));
    filter_ = text;
    Refilter(narrowing);
}

void BrowseModel::SetShow(Show show)
{
    if (show == show_)
        return;
    // Only from All is every entry that the new choice may show already among the rows; going from
    // damaged to differing entries can bring back hidden ones.
    const bool narrowing = show_ == Show::All;
    show_ = show;
    Refilter(narrowing);
}

void BrowseModel::SetDiffering(std::vector<bool> differing)
{
    differing_ = std::move(differing);
    // Starts from the whole table, since an entry now marked as differing may not be among the
    // rows.
    if (show_ == Show::DifferingOnly)
        Refilter(false);
}

// Makes the rows anew from the show choice and the name filter, then brings the counts and
// selection in line. Narrowing is the caller's word that no hidden entry can come back; with a
// wrong true, such entries would stay missing.
void BrowseModel::Refilter(bool narrowing)
{
    if (!archive_)
        return;
    focusRow_.reset();
    // For example, with a sort and 1,000 entries, 100 rows shown are narrowed directly (200 <
    // 1,000), while 600 are not (1,200) and the whole table is read. Without a sort the rows are
    // already in table order, so narrowing is used at any number.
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
    // The marks may be fewer than the entries or absent; an entry without one counts as not
    // differing.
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
    // With nothing selected there is no selection to rebuild, so this path spares the marks for
    // the whole table and only adds up the sizes.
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
    // Looks at the rebuilt selection, so an anchor whose entry was hidden is dropped along with
    // one that was toggled off. The next Shift+click then starts at its own row.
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
    // The remembered row is used only if it still holds the focused entry; otherwise it is
    // searched for again. The focus itself is kept as an entry, so it follows that entry through a
    // sort.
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

// Adds rows to the selection and takes none out. The ends may come in either order, and rows past
// the last are left out. An entry already selected is not counted again, so overlapping ranges
// keep the count and size right.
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
        // The anchor stays where it is while Shift is held: with it at row 3, a Shift+click on row
        // 7 selects 3 to 7, and one on row 5 then leaves 3 to 5. With Ctrl as well, the range is
        // added to what was selected. An anchor that is missing or hidden gives way to the clicked
        // row.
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
    // Set along with the focus, so the next FocusRow needs no search.
    focusRow_ = row;
}

// Steps stop at the first and last row. Without a focus, a step up or down goes to row 0. With the
// last row at 12 and pages of 10, a page down from 5 lands on 12 and a page up from 5 on 0; a page
// of 0 rows counts as 1.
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
    // The row the focus leaves becomes the anchor before the click moves it; otherwise the range
    // would start at the row arrived at and leave out the first one.
    if (modifiers.shift && !anchor_ && at)
        anchor_ = rows_[*at];
    // Ctrl is not passed on, so Ctrl+Shift with a move replaces the selection by the range, unlike
    // Ctrl+Shift with a click.
    Click(to, click);
}

void BrowseModel::SelectAll()
{
    ClearSelection();
    if (!rows_.empty())
        SelectRange(0, rows_.size() - 1);
}

// Goes through the rows, so the entries come in the order shown, not the table's.
std::vector<std::size_t> BrowseModel::SelectedEntries() const
{
    std::vector<std::size_t> entries;
    entries.reserve(selectedCount_);
    for (const std::uint32_t e : rows_)
        if (selected_[e])
            entries.push_back(e);
    return entries;
}

// What an action applies to: the selection or, when there is none, the rows shown.
std::vector<std::size_t> BrowseModel::ChosenEntries() const
{
    if (selectedCount_ > 0)
        return SelectedEntries();
    return {rows_.begin(), rows_.end()};
}

// --- Check

Verdict BrowseModel::VerdictOf(std::size_t entry) const
{
    // The warning bit is masked off and changes the answer only for an intact entry: a damaged one
    // with such a name is told as damaged. Relaxed reading is enough, as each byte stands alone.
    const std::uint8_t byte = verdicts_[entry].load(std::memory_order_relaxed);
    const auto verdict = static_cast<Verdict>(byte & ~kNameWarning);
    return verdict == Verdict::Intact && (byte & kNameWarning) ? Verdict::WindowsName : verdict;
}

std::string BrowseModel::ReasonOf(std::size_t entry) const
{
    if (!archive_)
        return {};
    // This reason and the one for names are worked out from the index at each call, so they can be
    // given without a finished check and take no place in the stored list.
    if (const std::optional<std::string> pastEnd = PastEndProblem(archive_->index, archive_->index.entries[entry]))
        return *pastEnd;
    if (VerdictOf(entry) == Verdict::WindowsName)
        return WindowsNameProblem(archive_->index.entries[entry].name).value_or("");
    if (!checkRun_)
        return {};
    const std::lock_guard lock(checkRun_->mutex);
    const auto& reasons = checkRun_->reasons;
    // The binary search relies on the worker adding reasons in table order. The list stops at
    // kMostProblemsListed, so an entry damaged after that has its verdict but an empty reason
    // here.
    const auto found = std::lower_bound(reasons.begin(), reasons.end(), entry,
                                        [](const auto& reason, std::size_t e) { return reason.first < e; });
    return found != reasons.end() && found->first == entry ? found->second : std::string();
}

// Waits until the worker has ended, so its pointers are out of use on return. The verdicts found
// so far and the run's reasons are kept; calling it again, or after the check is done, changes
// nothing.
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
    checkRun_.reset();
    const std::size_t n = EntryCount();
    // Cut-off verdicts stay, since they come from the index and not from reading the data. The
    // rest go back to unchecked, which also clears their name warnings for the worker to find
    // again.
    for (std::size_t e = 0; e < n; ++e)
        if (VerdictOf(e) != Verdict::CutOff)
            verdicts_[e].store(static_cast<std::uint8_t>(Verdict::Unchecked), std::memory_order_relaxed);
    // Every verdict found from here on lands in bits that are 0 now.
    check_ = {};
    check_.state = CheckProgress::State::Running;
    check_.entriesTotal = n;
    check_.bytesTotal = archive_->index.dataEnd - archive_->index.dataStart;
    auto run = std::make_unique<CheckRun>();
    CheckRun* const r = run.get();
    r->relay.SetWake(wake_);
    checkRun_ = std::move(run);
    // The worker gets plain pointers to these, so whoever resets either must call StopCheck first,
    // as Close does.
    const OpenedArchive* const archive = archive_.get();
    std::atomic<std::uint8_t>* const verdicts = verdicts_.get();
    r->worker = std::thread([this, r, archive, verdicts] {
        PacedProgress paced(r->relay);
        OperationOptions options;
        options.progress = &paced;
        options.stop = &r->stop;
        const std::size_t count = archive->index.entries.size();
        // Must come before VerifyIndex: heard counts a warning by the bit it finds in the byte, so
        // a bit set later would be shown for the entry but missing from the count.
        ForStretches(count, Stretches(count, 1 << 14), [&](std::size_t from, std::size_t to, std::size_t) {
            for (std::size_t e = from; e < to; ++e)
                if (WindowsNameProblem(archive->index.entries[e].name))
                    verdicts[e].fetch_or(kNameWarning, std::memory_order_relaxed);
        });
        // In table order, on the one thread that takes VerifyIndex's
        // results in order: as little as can be.
        const auto heard = [&](std::size_t e, EntryFinding finding, std::string_view problem) {
            Verdict verdict = Verdict::Intact;
            switch (finding) {
            case EntryFinding::Intact: break;
            case EntryFinding::Damaged: verdict = Verdict::Damaged; break;
            case EntryFinding::CheckSumBroken: verdict = Verdict::CheckSumBroken; break;
            case EntryFinding::CutOff: verdict = Verdict::CutOff; break;
            }
            // Or-ing keeps the name bit beside the verdict, and the old byte it returns tells
            // whether that bit was there. A damaged entry adds to the damaged count only, never to
            // both.
            const std::uint8_t byte =
                verdicts[e].fetch_or(static_cast<std::uint8_t>(verdict), std::memory_order_relaxed);
            if (verdict == Verdict::Intact) {
                if (byte & kNameWarning)
                    ++r->warnings;
            } else {
                ++r->damaged;
                // ReasonOf may read the list on the window's thread meanwhile. The verdict is set
                // before the reason is added, so for a moment an entry can be damaged without one.
                const std::lock_guard lock(r->mutex);
                if (r->reasons.size() < kMostProblemsListed)
                    r->reasons.emplace_back(static_cast<std::uint32_t>(e), cli::TerminalText(problem));
            }
        };
        try {
            const VerifyReport report = VerifyIndex(archive->file, archive->index, path_, options, heard);
            const std::lock_guard lock(r->mutex);
            for (const Problem& problem : report.problems)
                if (problem.entry.empty()) {
                    r->archiveProblem = cli::TerminalText(problem.what);
                    break;
                }
        } catch (const std::exception&) {
            // Stopped, or the archive could not be read again: the verdicts so far stand.
        }
        // Set before the wake, so that the Arrived the wake leads to finds the check ended. The
        // wake is repeated until it is taken, for without it the window might not learn of the
        // end.
        r->ended = true;
        while (!wake_())
            std::this_thread::yield();
    });
}

void BrowseModel::CancelWork()
{
    // The check is waited for, but the job is only asked to stop: it stays in job_ until Arrived
    // sees it end, so its finished function is still called.
    StopCheck();
    if (job_)
        job_->stop = true;
}

bool BrowseModel::CancelOrClear()
{
    // One call does one thing: while work runs it is cancelled and the filter stays; a later call
    // then clears the filter. False means there was nothing to do.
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

// Takes over what the workers have left since the last call; true means that something shown may
// have changed. It does not wait for running work, and joins a worker only once it has set ended.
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
            // Entries newly found damaged are not among the rows, so the whole table is gone
            // through again.
            if (show_ == Show::DamagedOnly)
                Refilter(false);
        }
        // The state leaves Running here, so the end is handled and the thread joined just once;
        // after StopCheck the state is no longer Running and this is passed over.
        if (r.ended && check_.state == CheckProgress::State::Running) {
            r.worker.join();
            const bool stopped = r.stop.load();
            check_.state = stopped ? CheckProgress::State::Stopped : CheckProgress::State::Done;
            // The paced numbers can stop short of the total, as the last call may fall within 50
            // ms of the one before.
            if (!stopped)
                check_.entriesDone = check_.entriesTotal;
            const std::lock_guard lock(r.mutex);
            check_.archiveProblem = r.archiveProblem;
            changed = true;
        }
    }
    if (job_) {
        if (const std::optional<ui::ProgressNumbers> numbers = job_->relay.Arrived()) {
            // At least 1, so that a job without bytes does not divide by zero; 50 of 200 bytes
            // give 25, and more bytes than announced still give 100.
            const std::uint64_t total = std::max<std::uint64_t>(numbers->bytesTotal, 1);
            jobPercent_ = static_cast<unsigned>(std::min<std::uint64_t>(numbers->bytesDone * 100 / total, 100));
            changed = true;
        }
        if (job_->ended) {
            // Moved out of job_ before finished is called, so that finished may start another job
            // and WorkRunning no longer counts this one. The join comes first because it makes the
            // worker's error readable here.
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
        // The name goes out as the table holds it, not made fit for display as in CellText. The
        // last name ends in a line feed too.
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

// Runs work on a thread of its own, with progress and a stop flag. A running check is stopped and
// not started again here, and an earlier job is ended first, so there is one worker at a time. The
// caller hears of the end through finished, from Arrived.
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
            // Whatever work throws is kept for finished; an exception that left the thread's
            // function would end the program.
            j->error = std::current_exception();
        }
        j->ended = true;
        while (!wake_())
            std::this_thread::yield();
    });
}

// Empty until a folder has been made; asking does not make one.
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
        // If the folder cannot be made, finished is called at once, before TakeOut returns;
        // otherwise it is called later, from Arrived.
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
    // Shared between the two functions: the worker fills it, and finished reads it after the join,
    // so it needs no lock. The request and paths are copied into them, as this call returns before
    // the job is done.
    auto result = std::make_shared<ExtractResult>();
    RunJob(
        [request, result, paths](const OperationOptions& options) {
            // A file left by an earlier take-out is not this one's.
            for (const std::filesystem::path& path : paths) {
                // The file is usually not there, and the error is ignored. Removing it first
                // matters to finished, which takes a file found at a path as one written by this
                // job.
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
            *result = ExtractKom(request, options);
        },
           [result, paths, archive = request.archive, finished = std::move(finished)](const JobEnd& end) {
               std::vector<std::filesystem::path> written;
               if (!end.error)
                   for (const std::filesystem::path& path : paths) {
                       // Only files that are really there are told, so an entry that was not
                       // written is left out. After an error the list stays empty.
                       std::error_code error;
                       if (std::filesystem::is_regular_file(path, error))
                           written.push_back(path);
                   }
               // Damaged entries do not make ExtractKom's job fail by themselves; they are turned
               // into an error here, and the files that were written are still handed over with
               // it.
               JobEnd told = end;
               if (!told.error && !result->damaged.empty())
                   told.error = std::make_exception_ptr(
                       DamagedEntriesError(archive, result->damaged, result->cutOff));
               finished(told, written);
           });
}

} // namespace kom::browse
