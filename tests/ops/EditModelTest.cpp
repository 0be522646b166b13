// The editor held to a plain model: random archives (shared names, names
// equal but for letter case, changed CheckSum texts, damaged data, no
// entries at all) and random sequences of add (a file under its own name,
// or another with --as), delete, rename and update (with and without
// --delete, some files left out by --exclude), each applied both by the
// editor and to a list of (name, bytes, verify's verdict). After every step the archive must list, decode and verify as
// the list says, and a refused step must leave it byte for byte.
//
// A fixed seed runs in every test run. For a long run, or to replay one
// sequence that failed (its seed is printed with the steps it took):
//   KOM_MODEL_SEED=1234 KOM_MODEL_SEQUENCES=100000 ops_tests --gtest_filter='EditModelTest.*'
#include "format/ArchiveIndex.h"
#include "ops/AddKom.h"
#include "ops/DeleteKom.h"
#include "ops/RenameKom.h"
#include "ops/UpdateKom.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

namespace kom {
namespace {

namespace fs = std::filesystem;

struct ModelEntry {
    std::string name;
    std::string content;    // what it decodes to
    std::string stream;     // as stored, for an entry whose data is damaged
    bool damagedData = false;
    bool blamed = false;    // what verify says of it
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The model's own patterns: "*" at the end, or "?" for one character.
bool ModelMatches(const std::string& pattern, const std::string& name)
{
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    if (pattern.size() == name.size()) {
        for (std::size_t i = 0; i < name.size(); ++i)
            if (pattern[i] != '?' && pattern[i] != name[i])
                return false;
        return true;
    }
    return false;
}

std::uint64_t FromEnvironment(const char* name, std::uint64_t otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

class Sequence {
public:
    Sequence(std::uint64_t seed, const fs::path& folder) : random_(seed), folder_(folder)
    {
        log_ << "KOM_MODEL_SEED=" << seed << " KOM_MODEL_SEQUENCES=1:";
    }

    std::string Log() const { return log_.str(); }

    void Run(std::size_t steps)
    {
        MakeArchive();
        Check("the archive as made");
        for (std::size_t step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            switch (Pick(5)) {
            case 0: Add(); break;
            case 1: Delete(); break;
            case 2: Rename(); break;
            case 3: Update(); break;
            default: AddUnderItsOwnName(); break;
            }
            Check(log_.str());
        }
    }

private:
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    const std::string& Name()
    {
        static const std::vector<std::string> names = {"a", "A", "b", "c.txt", "C.TXT", "d", "ab"};
        return names[Pick(names.size())];
    }
    std::string Content() { return "content " + std::to_string(Pick(6)); }
    fs::path Archive() const { return folder_ / "x.kom"; }

    void MakeArchive()
    {
        std::vector<test::ArchiveEntry> entries;
        const std::size_t count = Pick(6);
        for (std::size_t i = 0; i < count; ++i) {
            ModelEntry entry{Name(), Content()};
            test::ArchiveEntry made;
            made.name = entry.name;
            made.stream = test::ZlibStream(entry.content);
            made.size = std::to_string(entry.content.size());
            made.fileTime = "40d978d8";
            // Damage next to other damage too: verify blames only the damaged entries.
            switch (Pick(6)) {
            case 1: made.checkSum = "12345678"; entry.blamed = true; break;
            case 2: made.checkSum = "zz"; entry.blamed = true; break;
            case 3: made.checkSum = test::kAbsent; entry.blamed = true; break;
            case 4:
                made.stream.back() = static_cast<char>(made.stream.back() ^ 1);
                entry.damagedData = entry.blamed = true;
                break;
            default: break;
            }
            entry.stream = made.stream;
            entries.push_back(made);
            model_.push_back(entry);
        }
        log_ << " archive [";
        for (const ModelEntry& entry : model_)
            log_ << " " << entry.name << (entry.blamed ? "(damaged)" : "") << "='" << entry.content << "'";
        log_ << " ]";
        test::WriteFile(Archive(), test::HandMadeArchive(entries));
    }

    // Runs an edit the model says is refused (expected) or not; a refused
    // edit leaves the archive as it was.
    template <typename F>
    void Edit(bool refused, F edit)
    {
        const std::string before = test::ReadFile(Archive());
        try {
            edit();
            EXPECT_FALSE(refused) << "the model refuses this edit, the editor did it";
        } catch (const Error& error) {
            EXPECT_TRUE(refused) << error.what();
            EXPECT_EQ(test::ReadFile(Archive()), before) << "a refused edit changed the archive";
        }
    }

    // add --as NAME: a file named otherwise becomes the entry NAME; a name
    // that would steer kom is refused.
    void Add()
    {
        const std::string name = Pick(10) ? Name() : ".komignore";
        const std::string content = Content();
        log_ << "; add --as " << name << " file='" << content << "'";
        test::WriteFile(folder_ / "file", content);
        if (name == ".komignore") {
            Edit(true, [&] { AddKom(Archive(), {{folder_ / "file", name}}); });
            return;
        }
        AddAs(folder_ / "file", name, content);
    }

    // add FILE: the entry takes the name the file has in its folder.
    void AddUnderItsOwnName()
    {
        const std::string name = Name();
        const std::string content = Content();
        log_ << "; add " << name << "='" << content << "'";
        const fs::path own = folder_ / "own";
        fs::remove_all(own);
        fs::create_directory(own);
        test::WriteFile(own / name, content);
        EXPECT_EQ(Utf8FromPath(NameInFolder(own / name)), name);
        AddAs(own / name, Utf8FromPath(NameInFolder(own / name)), content);
    }

    void AddAs(const fs::path& file, const std::string& name, const std::string& content)
    {
        std::optional<std::size_t> last;
        bool caseTwin = false;
        for (std::size_t i = 0; i < model_.size(); ++i) {
            if (model_[i].name == name)
                last = i;
            else if (Lower(model_[i].name) == Lower(name))
                caseTwin = true;
        }
        const bool refused = !last && caseTwin;
        Edit(refused, [&] { AddKom(Archive(), {{file, name}}); });
        if (refused)
            return;
        if (!last) {
            model_.push_back({name, content});
            return;
        }
        model_[*last] = {name, content};   // replaced, or the same bytes: right either way
    }

    void Delete()
    {
        static const std::vector<std::string> patterns = {"c*", "?", "a*", "C*", "??"};
        const std::string operand = Pick(2) ? Name() : patterns[Pick(patterns.size())];
        log_ << "; delete " << operand;
        bool exact = false;
        for (const ModelEntry& entry : model_)
            exact = exact || entry.name == operand;
        std::vector<ModelEntry> left;
        for (const ModelEntry& entry : model_)
            if (exact ? entry.name != operand : !ModelMatches(operand, entry.name))
                left.push_back(entry);
        const bool refused = left.size() == model_.size();
        Edit(refused, [&] {
            if (!DeleteKom(Archive(), {operand}, {}, false).unmatched.empty())
                throw Error(Archive(), operand, "no entry matches this name or pattern");
        });
        if (!refused)
            model_ = std::move(left);
    }

    void Rename()
    {
        if (model_.empty())
            return;
        const std::string old = model_[Pick(model_.size())].name;
        const std::string renamed = Pick(10) == 0 ? ".komignore" : Pick(2) ? Name() : "n" + std::to_string(Pick(100));
        log_ << "; rename " << old << " " << renamed;
        std::size_t last = 0;
        for (std::size_t i = 0; i < model_.size(); ++i)
            if (model_[i].name == old)
                last = i;
        bool refused = renamed == ".komignore";
        for (std::size_t i = 0; i < model_.size(); ++i)
            refused = refused || model_[i].name == renamed || (i != last && Lower(model_[i].name) == Lower(renamed));
        Edit(refused, [&] { RenameKom(Archive(), old, renamed); });
        if (!refused)
            model_[last].name = renamed;
    }

    // update [--delete] [--exclude d] from a folder of files whose names
    // differ also ignoring letter case (so that any file system holds them
    // all), taken as a folder that does not merge case: an entry's file is
    // the one of its exact name, and of entries of one name only the last
    // has it. An entry given by a file ends with the file's bytes, intact;
    // the others stay as they lie, or with --delete go; files of no entry
    // follow in storing order. A folder with a file for not one entry of
    // an archive that has entries is refused.
    void Update()
    {
        const bool dropMissing = Pick(2);
        const bool exclude = Pick(4) == 0;
        const fs::path folder = folder_ / "u";
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::vector<std::pair<std::string, std::string>> files;   // name, content
        for (std::size_t count = Pick(5); count > 0; --count) {
            const std::string name = Name();
            if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return Lower(f.first) == Lower(name); }))
                files.emplace_back(name, Content());
        }
        log_ << "; update" << (dropMissing ? " --delete" : "") << (exclude ? " --exclude d" : "") << " [";
        for (const auto& [name, content] : files) {
            test::WriteFile(folder / name, content);
            log_ << " " << name << "='" << content << "'";
        }
        log_ << " ]";
        if (exclude)
            files.erase(std::remove_if(files.begin(), files.end(), [](const auto& f) { return f.first == "d"; }),
                        files.end());
        // Storing order: upper-cased, then as written.
        std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) {
            std::string ux = x.first, uy = y.first;
            for (char& c : ux)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : uy)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return ux != uy ? ux < uy : x.first < y.first;
        });
        std::vector<bool> placed(files.size(), false);
        std::vector<ModelEntry> after;
        bool anyFile = false;
        for (std::size_t i = 0; i < model_.size(); ++i) {
            const ModelEntry& entry = model_[i];
            bool lastOfName = true;
            for (std::size_t j = i + 1; j < model_.size(); ++j)
                lastOfName = lastOfName && model_[j].name != entry.name;
            const auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == entry.name; });
            if (lastOfName && file != files.end()) {
                anyFile = true;
                placed[static_cast<std::size_t>(file - files.begin())] = true;
                after.push_back({entry.name, file->second});
            } else if (!dropMissing) {
                after.push_back(entry);
            }
        }
        for (std::size_t f = 0; f < files.size(); ++f)
            if (!placed[f])
                after.push_back({files[f].first, files[f].second});
        const bool refused = !model_.empty() && !anyFile;
        OperationOptions options;
        if (exclude)
            options.exclude = {"d"};
        UpdateChoices choices;
        choices.dropMissing = dropMissing;
        choices.namesMergeByCase = false;
        Edit(refused, [&] { UpdateKom(Archive(), folder, options, choices); });
        if (!refused)
            model_ = std::move(after);
    }

    void Check(const std::string& where)
    {
        SCOPED_TRACE(where);
        const std::string bytes = test::ReadFile(Archive());
        const ArchiveIndex index = test::IndexOf(bytes);
        ASSERT_EQ(index.entries.size(), model_.size());
        std::set<std::string> blamed;
        for (std::size_t i = 0; i < model_.size(); ++i) {
            const ModelEntry& entry = model_[i];
            EXPECT_EQ(index.entries[i].name, entry.name);
            if (entry.damagedData)
                EXPECT_EQ(test::StreamOf(bytes, index.entries[i]), entry.stream) << entry.name;
            else
                EXPECT_EQ(test::Decoded(bytes, index.entries[i]), entry.content) << entry.name;
            if (entry.blamed)
                blamed.insert(entry.name);
        }
        std::set<std::string> found;
        for (const Problem& problem : VerifyKom(Archive()).problems)
            if (!problem.entry.empty())
                found.insert(problem.entry);
        EXPECT_EQ(found, blamed);
    }

    std::mt19937_64 random_;
    fs::path folder_;
    std::vector<ModelEntry> model_;
    std::ostringstream log_;
};

TEST(EditModelTest, RandomEditsKeepToTheModel)
{
    const std::uint64_t seed = FromEnvironment("KOM_MODEL_SEED", 20261216);
    const std::uint64_t sequences = FromEnvironment("KOM_MODEL_SEQUENCES", 200);
    test::ScratchFolder scratch;
    for (std::uint64_t s = 0; s < sequences && !HasFailure(); ++s) {
        const fs::path folder = scratch / std::to_string(s);
        fs::create_directory(folder);
        Sequence sequence(seed + s, folder);
        sequence.Run(6);
        if (HasFailure())
            ADD_FAILURE() << "replay: " << sequence.Log();
        fs::remove_all(folder);
    }
}

} // namespace
} // namespace kom
