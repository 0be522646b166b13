#include "ops/FolderMembers.h"

#include "format/DosTime.h"
#include "names/EntryName.h"
#include "names/MemberOrder.h"
#include "names/NamePattern.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"
#include "platform/WriterLock.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

namespace kom {

namespace fs = std::filesystem;

namespace {

struct Skipped {
    enum class Why { Folder, Special, Temporary, Lock, TheArchive };
    fs::path path;
    std::string name;
    Why why = Why::Special;
    std::size_t files = 0;   // a sub-folder's files, at any depth
};

std::string SkippedReason(const Skipped& item)
{
    switch (item.why) {
    case Skipped::Why::Folder:
        // TRANSLATORS: "stored" means taken into the archive as an entry.
        return Fill(Plural("sub-folder not stored: {0} file; only the files directly inside a folder are packed",
                           "sub-folder not stored: {0} files; only the files directly inside a folder are packed",
                           item.files),
                    {std::to_string(item.files)});
    case Skipped::Why::Special: return _("not stored: not a regular file (a pipe, socket or device)");
    case Skipped::Why::Temporary:
        return _("not stored: named as kom's temporary files, left by a kom that was killed; remove it when no kom "
                 "is running");
    case Skipped::Why::Lock:
        return _("not stored: named as the lock file of a kom that writes an archive, left by a kom that was killed; "
                 "remove it when no kom is running");
    case Skipped::Why::TheArchive: return _("not stored: this is the archive being written");
    }
    return "";
}

// An ignore file longer than this is not a list of patterns.
constexpr std::uint64_t kLargestIgnoreFile = 1 << 20;

std::string ReadIgnoreFile(const Folder& folder, const fs::path& name)
{
    File file = File::OpenRead(folder, name);
    const fs::path& path = file.path();
    const std::uint64_t size = file.Size();
    if (size > kLargestIgnoreFile)
        throw Error(path, _("cannot read the patterns: the file is larger than 1 MiB"));
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.ReadAt(0, text.data(), text.size()));
    // UTF-16 with a byte-order mark, as Windows editors and shells save
    // "Unicode" text, is read as the same lines in UTF-8.
    const bool little = text.starts_with("\xFF\xFE");
    if (little || text.starts_with("\xFE\xFF")) {
        if (text.size() % 2 != 0)
            throw Error(path, _("cannot read the patterns: the file starts as UTF-16 but ends in half a character"));
        std::u16string units;
        for (std::size_t at = 2; at < text.size(); at += 2) {
            const auto low = static_cast<unsigned char>(text[at + (little ? 0 : 1)]);
            const auto high = static_cast<unsigned char>(text[at + (little ? 1 : 0)]);
            units.push_back(static_cast<char16_t>(high << 8 | low));
        }
        return Utf8FromUtf16(units);
    }
    // Any other text with NUL bytes is no list of names (UTF-16 without a
    // byte-order mark, a binary file): refused rather than matched wrongly.
    if (text.find('\0') != std::string::npos)
        throw Error(path, _("cannot read the patterns: the file holds NUL bytes; save it as UTF-8 (or as UTF-16 "
                            "with a byte-order mark)"));
    return text;
}

bool MatchesAny(const std::vector<std::string>& patterns, std::string_view name, bool ignoreCase)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return MatchesPattern(pattern, name, ignoreCase); });
}

// Names that editors and file browsers leave beside the files they touch.
const std::vector<std::string>& LeftoverPatterns()
{
    static const std::vector<std::string> patterns = {"*~", ".*.swp", "Thumbs.db", "desktop.ini", ".DS_Store"};
    return patterns;
}

// One warning for all leftovers of a folder, naming the first few.
void WarnOfLeftovers(const fs::path& source, const std::vector<FolderMember>& members,
                     const OperationOptions& options)
{
    constexpr std::size_t kNamed = 3;
    std::size_t count = 0;
    std::string names;
    for (const FolderMember& member : members) {
        if (!MatchesAny(LeftoverPatterns(), member.name, true))
            continue;
        if (++count <= kNamed)
            names += (count > 1 ? ", " : "") + member.name;
    }
    if (count == 0)
        return;
    if (count > kNamed)
        names += ", ...";
    // TRANSLATORS: {1} lists the first few files' names, {2} is the name of
    // the file of patterns (.komignore); --exclude PATTERN is an option and stays as it is.
    Warn(options, source,
         Fill(Plural("{0} file looks like an editor's or the system's leftovers and is packed ({1}); leave such files "
                     "out with --exclude PATTERN or a {2} file in the folder",
                     "{0} files look like an editor's or the system's leftovers and are packed ({1}); leave such files "
                     "out with --exclude PATTERN or a {2} file in the folder",
                     count),
              {std::to_string(count), names, kIgnoreFileName}));
}

// Whether the file starts as an archive does: what packing may replace.
bool StartsAsArchive(const Folder& folder, const fs::path& name)
{
    const File file = File::OpenRead(folder, name);
    std::array<std::uint8_t, header::kSize> bytes{};
    return file.ReadAt(0, bytes.data(), bytes.size()) == bytes.size() && DecodeHeader(bytes.data()).knownSignature;
}

// One ordering for FolderMember, Skipped and ExcludedFile, which need only a name member.
template <class Named>
bool StoredBeforeByName(const Named& a, const Named& b)
{
    return StoredBefore(a.name, b.name);
}

// Warnings about stored names, in storing order: names Windows cannot
// hold, and each name that follows another equal to it but for letter case
// (the order puts such names side by side).
void WarnOfNames(const std::vector<FolderMember>& members, const OperationOptions& options)
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        const FolderMember& member = members[i];
        for (std::string& warning : NameWarnings(member.name))
            Warn(options, member.path, std::move(warning));
        std::size_t first = i;
        while (first > 0 && SameNameIgnoringCase(members[first - 1].name, member.name))
            --first;
        if (first != i)
            Warn(options, member.path,
                 Fill(_("Windows takes this name and \"{0}\" for the same file; unpacking on Windows keeps only one "
                        "of them"),
                      {members[first].name}));
    }
}

} // namespace

std::string ExcludedBecause(const ExcludedFile& file)
{
    // TRANSLATORS: {0} is a pattern of file names, {1} the name of the file of patterns (.komignore).
    return file.fromIgnoreFile ? Fill(_("left out by the pattern \"{0}\" of {1}"), {file.pattern, kIgnoreFileName})
                               : Fill(_("left out by the --exclude pattern \"{0}\""), {file.pattern});
}

void ThrowMemberTooLarge(const fs::path& path)
{
    throw Error(path, _("file is 2 GiB or larger; an archive holds files below 2 GiB"));
}

std::vector<std::string> IgnorePatterns(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> patterns;
    while (!text.empty()) {
        // Without a further line feed find gives npos, and min turns that into the rest of the
        // text, so a last line needs no line end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Steps over the line feed too, but not past the end: "a\nb" loses 2 bytes, then the
        // remaining "b" loses min(2, 1) = 1, which ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Must go before the blanks are trimmed, because the loop below stops at a carriage return
        // and would leave the blanks in front of it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Drops blanks from the end until one follows a backslash. A line of "a", a backslash and
        // two spaces goes from 4 characters to 3: the second space goes, the first stays, and so
        // does the backslash. Testing keep > 1 keeps the index keep - 2 from wrapping.
        std::size_t keep = line.size();
        while (keep > 0 && (line[keep - 1] == ' ' || line[keep - 1] == '\t') &&
               !(keep > 1 && line[keep - 2] == '\\'))
            --keep;
        line = line.substr(0, keep);
        // Only a "#" in the first column makes a comment; leading blanks are not trimmed, so an
        // indented "#" begins a pattern. The line is copied into a string, so the result outlives
        // the text.
        if (!line.empty() && line.front() != '#')
            patterns.emplace_back(line);
    }
    return patterns;
}

std::vector<FolderMember> ListMembers(const fs::path& source, const fs::path& archive, const OperationOptions& options,
                                      std::vector<ExcludedFile>* excluded, std::size_t* filesInSubFolders)
{
    if (filesInSubFolders)
        *filesInSubFolders = 0;
    // Every file is listed, examined and read through the folder opened
    // once: the same folder whatever happens to its path meanwhile.
    const std::shared_ptr<const Folder> folder = Folder::Open(source);
    const std::vector<FolderItem> items = folder->List();
    std::vector<std::string> patterns = options.exclude;
    bool ignoreFile = false;
    fs::path patternSource = source;   // what a set too costly to match is said of
    for (const FolderItem& item : items)
        if (SameName(Utf8FromPath(item.name), kIgnoreFileName)) {
            const std::vector<std::string> more = IgnorePatterns(ReadIgnoreFile(*folder, item.name));
            patterns.insert(patterns.end(), more.begin(), more.end());
            ignoreFile = true;
            patternSource = item.path;
        }
    const PatternSet leftOut(patterns, kNamesIgnoreCase);
    // Found before any file is read: an archive already in the folder.
    const std::optional<FileIdentity> archiveIdentity = IdentityOf(archive);

    std::vector<FolderMember> members;
    std::vector<Skipped> skipped;
    for (const FolderItem& item : items) {
        FolderMember member;
        member.folder = folder;
        member.file = item.name;
        member.path = item.path;
        member.name = Utf8FromPath(item.name);
        if (SameName(member.name, kIgnoreFileName))
            continue;
        // The compiled set decides, and names the first pattern that left
        // the file out.
        const PatternSet::BoundedMatch matched = leftOut.FirstMatchWithin(member.name);
        if (matched.tooCostly)
            // TRANSLATORS: {0} is a file's name, {1} a number of steps per character of it.
            throw Error(patternSource,
                        Fill(_("its patterns would take more than {1} steps for each character of {0} to match; "
                               "use fewer patterns that begin and end with \"*\""),
                             {member.name, std::to_string(PatternSet::kStepsPerCharacter)}));
        if (const std::optional<std::size_t>& match = matched.first) {
            if (excluded && item.kind != FolderItem::Kind::Folder)
                excluded->push_back({member.path, member.name, patterns[*match], *match >= options.exclude.size()});
            continue;
        }
        if (IsTempFileName(member.name) && item.kind != FolderItem::Kind::Folder) {
            skipped.push_back({member.path, member.name, Skipped::Why::Temporary});
            continue;
        }
        if (WriterLock::IsLockFileName(member.name) && item.kind != FolderItem::Kind::Folder) {
            // The lock of the archive being written is this kom's own.
            if (item.name != WriterLock::LockFileFor(archive).filename())
                skipped.push_back({member.path, member.name, Skipped::Why::Lock});
            continue;
        }
        if (item.kind == FolderItem::Kind::DanglingLink)
            throw Error(item.path, _("cannot pack: the link points nowhere"));
        if (item.kind == FolderItem::Kind::Folder) {
            skipped.push_back({member.path, member.name, Skipped::Why::Folder, folder->FilesBelow(item.name)});
            if (filesInSubFolders)
                *filesInSubFolders += skipped.back().files;
            continue;
        }
        if (item.kind != FolderItem::Kind::RegularFile) {
            skipped.push_back({member.path, member.name, Skipped::Why::Special});
            continue;
        }
        if (archiveIdentity && folder->IdentityOf(item.name) == archiveIdentity) {
            if (!StartsAsArchive(*folder, item.name))
                throw Error(archive, Fill(_("cannot write the archive over it: it is the folder's own file "
                                            "\"{0}\", not an archive"),
                                          {member.name}));
            skipped.push_back({member.path, member.name, Skipped::Why::TheArchive});
            continue;
        }
        if (const std::optional<std::string> reason = WhyNotStorable(member.name))
            throw Error(item.path, Fill(_("cannot pack: {0}"), {*reason}));
        if (item.size > kLargestArchive)
            ThrowMemberTooLarge(item.path);
        member.size = item.size;
        member.fileTime = DosDateTime(ToLocalTime(item.lastWrite));
        members.push_back(std::move(member));
    }
    std::sort(members.begin(), members.end(), StoredBeforeByName<FolderMember>);
    std::sort(skipped.begin(), skipped.end(), StoredBeforeByName<Skipped>);
    if (excluded)
        std::sort(excluded->begin(), excluded->end(), StoredBeforeByName<ExcludedFile>);
    for (const Skipped& item : skipped)
        Warn(options, item.path, SkippedReason(item));
    WarnOfNames(members, options);
    if (options.exclude.empty() && !ignoreFile)
        WarnOfLeftovers(source, members, options);
    return members;
}

File OpenMember(const FolderMember& member)
{
    try {
        File file = File::OpenRead(*member.folder, member.file);
        file.ReportAs(member.path);
        return file;
    } catch (const Error& error) {
        if (error.path().native() == member.path.native())
            throw;
        throw Error(member.path, error.reason());   // named as the user gave it ("dir//a.txt")
    }
}

FolderMember MemberOfFile(const fs::path& path, std::string name, const OperationOptions& options)
{
    if (std::optional<std::string> reason = WhyNotStorable(name); reason || (reason = SteeringNameProblem(name)))
        throw Error(path, Fill(_("cannot store it as \"{0}\": {1}"), {name, *reason}));
    // Split as typed: "dir/a.txt" is a.txt read through dir.
    const SplitName split = SplitPath(path);
    FolderMember member;
    try {
        member.folder = Folder::Open(split.folder);
    } catch (const Error&) {
        // Said of the file, in the words its own open gives ("cannot open:
        // Permission denied"), where those can be had.
        File::OpenRead(path);
        throw;
    }
    member.file = split.name;
    member.path = path;
    const File file = OpenMember(member);
    member.size = file.Size();   // refuses a folder, a pipe or a device
    if (member.size > kLargestArchive)
        ThrowMemberTooLarge(path);
    member.fileTime = DosDateTime(ToLocalTime(member.folder->LastWriteSeconds(member.file)));
    member.name = std::move(name);
    for (std::string& warning : NameWarnings(member.name))
        Warn(options, path, std::move(warning));
    return member;
}

} // namespace kom
