#include "ops/FolderMembers.h"

#include "format/DosTime.h"
#include "format/EntryName.h"
#include "ops/MemberOrder.h"
#include "ops/NamePattern.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <optional>

namespace kom {

namespace fs = std::filesystem;

namespace {

struct Skipped {
    fs::path path;
    std::string name;
    bool folder = false;
};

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
        if (const std::optional<std::string> problem = WindowsNameProblem(member.name))
            Warn(options, member.path, *problem + "; this entry will not unpack on Windows");
        std::size_t first = i;
        while (first > 0 && SameNameIgnoringCase(members[first - 1].name, member.name))
            --first;
        if (first != i)
            Warn(options, member.path,
                 "Windows takes this name and \"" + members[first].name +
                     "\" for the same file; unpacking on Windows keeps only one of them");
    }
}

} // namespace

void ThrowMemberTooLarge(const fs::path& path)
{
    throw Error(path, "file is 2 GiB or larger; an archive holds files below 2 GiB");
}

std::vector<FolderMember> ListMembers(const fs::path& source, const OperationOptions& options)
{
    std::vector<FolderMember> members;
    std::vector<Skipped> skipped;
    for (const FolderItem& item : ListFolder(source)) {
        if (item.kind == FolderItem::Kind::DanglingLink)
            throw Error(item.path, "cannot pack: the link points nowhere");
        FolderMember member;
        member.path = item.path;
        member.name = Utf8FromPath(item.path.filename());
        if (item.kind != FolderItem::Kind::RegularFile) {
            skipped.push_back({member.path, member.name, item.kind == FolderItem::Kind::Folder});
            continue;
        }
        if (const std::optional<std::string> reason = WhyNotStorable(member.name))
            throw Error(item.path, "cannot pack: " + *reason);
        if (item.size > kLargestArchive)
            ThrowMemberTooLarge(item.path);
        member.size = item.size;
        member.fileTime = DosDateTime(ToLocalTime(item.lastWrite));
        members.push_back(std::move(member));
    }
    std::sort(members.begin(), members.end(), StoredBeforeByName<FolderMember>);
    std::sort(skipped.begin(), skipped.end(), StoredBeforeByName<Skipped>);
    for (const Skipped& item : skipped)
        Warn(options, item.path,
             item.folder ? "sub-folder not stored: only the files directly inside a folder are packed"
                         : "not stored: not a regular file (a pipe, socket or device)");
    WarnOfNames(members, options);
    return members;
}

FolderMember MemberOfFile(const fs::path& path, std::string name, const OperationOptions& options)
{
    if (const std::optional<std::string> reason = WhyNotStorable(name))
        throw Error(path, "cannot store it as \"" + name + "\": " + *reason);
    FolderMember member;
    member.path = path;
    member.size = File::OpenRead(path).Size();   // refuses a folder, a pipe or a device
    if (member.size > kLargestArchive)
        ThrowMemberTooLarge(path);
    member.fileTime = DosDateTime(ToLocalTime(LastWriteSeconds(path)));
    member.name = std::move(name);
    if (const std::optional<std::string> problem = WindowsNameProblem(member.name))
        Warn(options, path, *problem + "; this entry will not unpack on Windows");
    return member;
}

bool FolderMergesCase(const fs::path& folder, const std::vector<FolderMember>& members)
{
    if (kNamesIgnoreCase)
        return true;
    for (const FolderMember& member : members) {
        const std::string upper = Utf8FromUtf16(NameKeyIgnoringCase(member.name));
        if (upper != member.name)
            return NamesSameFile(member.path, folder / PathFromUtf8(upper));
    }
    return false;
}

} // namespace kom
