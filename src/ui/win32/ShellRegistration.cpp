/*
 * Writes and removes the registry keys that tie .kom files and folders to komdrop in Explorer, and
 * composes the texts that report it. RegisterShell reads whose type .kom is before it writes
 * anything, then writes through TKey; UnregisterShell removes values first and then the keys left
 * empty. Both end by telling the shell and return a RegistrationOutcome, which the two text
 * functions turn into words. A registry call that fails throws at once: what was written or
 * removed before it stays so, and the shell is not told.
 */
#include "ui/win32/ShellRegistration.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace kom::ui::win32 {
namespace {

// Ends in a backslash because key names are appended to it directly; the names given to TKey,
// DeleteTree and DeleteIfEmpty are relative to it.
const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kExtension = L".kom";
const std::wstring kOpenWith = L".kom\\OpenWithProgids";
// Must stay above kOldUnpackVerb, which is built from it when the program starts.
const std::wstring kType = kProgId;
// The context-menu verbs. Explorer shows those under
// SystemFileAssociations\.kom on every .kom file, whichever program's type
// .kom names; those of a ProgID only while .kom names it.
const std::wstring kUnpackVerb = L"SystemFileAssociations\\.kom\\shell\\komdrop.unpack";
const std::wstring kPackVerb = L"Directory\\shell\\komdrop.pack";
// Where komdrop put the unpack verb before: removed by both.
const std::wstring kOldUnpackVerb = kType + L"\\shell\\komdrop.unpack";

// The texts Explorer shows.
const std::wstring kTypeName = L"KOM \u5B58\u6863\u6587\u4EF6";                 // KOM 存档文件
// This label and the next are also quoted in the result texts, so menu and message agree.
const std::wstring kUnpackHere = L"\u89E3\u5305\u5230\u6B64\u5904";            // 解包到此处
const std::wstring kPackToKom = L"\u6253\u5305\u4E3A .Kom";                    // 打包为 .Kom

// Takes the status as an argument because registry functions return their error instead of setting
// GetLastError.
Error RegistryError(const std::wstring& key, LONG status)
{
    return Error(std::filesystem::path(L"HKEY_CURRENT_USER\\" + kClasses + key),
                 WindowsReason(static_cast<unsigned long>(status)));
}

// The type a value of .kom names in one hive's classes; empty when none.
std::wstring TypeIn(HKEY hive, const std::wstring& hiveName)
{
    std::vector<wchar_t> buffer(1024);
    // RegGetValueW counts in bytes: 1024 characters are 2048 bytes here, the terminating zero
    // included.
    auto bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LONG status = RegGetValueW(hive, (kClasses + kExtension).c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                                     buffer.data(), &bytes);
    // Also the answer when the key exists but has no default value.
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status == ERROR_MORE_DATA)
        return L"?";   // a name longer than any ProgID: another program's
    if (status != ERROR_SUCCESS)
        throw Error(std::filesystem::path(hiveName + L"\\" + kClasses + kExtension),
                    WindowsReason(static_cast<unsigned long>(status)));
    return buffer.data();
}

// Ignores letter case, as the registry does for ProgIDs. An empty type is not ours either, so
// callers test for empty first.
bool IsOurs(const std::wstring& type)
{
    return _wcsicmp(type.c_str(), kProgId) == 0;
}

// An open key of the current user's classes; closed when it goes.
class TKey {
public:
    // Starts without a key; Create or Open then fills it, once per object, since a second call
    // would overwrite the handle without closing it.
    TKey() = default;
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    ~TKey()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }

    // Opens the key, creating it (and the keys above it) when missing.
    static void Create(TKey& key, const std::wstring& name)
    {
        const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, (kClasses + name).c_str(), 0, nullptr, 0,
                                            KEY_READ | KEY_WRITE, nullptr, &key.key_, nullptr);
        if (status != ERROR_SUCCESS)
            throw RegistryError(name, status);
        key.name_ = name;
    }
    // Opens the key if it exists; false when it does not.
    static bool Open(TKey& key, const std::wstring& name)
    {
        // Write access is asked for even where the caller only looks, so a key the user may not
        // write throws here.
        const LONG status =
            RegOpenKeyExW(HKEY_CURRENT_USER, (kClasses + name).c_str(), 0, KEY_READ | KEY_WRITE, &key.key_);
        if (status == ERROR_FILE_NOT_FOUND)
            return false;
        if (status != ERROR_SUCCESS)
            throw RegistryError(name, status);
        key.name_ = name;
        return true;
    }

    // An empty value name means the key's default value, here as in Get and Delete.
    void Set(const std::wstring& value, const std::wstring& text)
    {
        // The size is in bytes with the terminating zero: "open" gives (4 + 1) * 2 = 10.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        const LONG status = RegSetValueExW(key_, value.empty() ? nullptr : value.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(text.c_str()), bytes);
        if (status != ERROR_SUCCESS)
            throw RegistryError(name_, status);
    }
    // The text of a value; false when there is no such value.
    bool Get(const std::wstring& value, std::wstring& text) const
    {
        // Asks for the size first, then reads. A value that grows between the two calls makes the
        // second fail, which throws.
        DWORD bytes = 0;
        LONG status = RegGetValueW(key_, nullptr, value.empty() ? nullptr : value.c_str(), RRF_RT_REG_SZ, nullptr,
                                   nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND)
            return false;
        if (status != ERROR_SUCCESS)
            throw RegistryError(name_, status);
        // One character more than reported: 24 bytes give a buffer of 13 characters.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = RegGetValueW(key_, nullptr, value.empty() ? nullptr : value.c_str(), RRF_RT_REG_SZ, nullptr,
                              buffer.data(), &bytes);
        if (status != ERROR_SUCCESS)
            throw RegistryError(name_, status);
        text = buffer.data();
        return true;
    }
    // A value that is already missing counts as deleted, so unregistering twice does no harm.
    void Delete(const std::wstring& value)
    {
        const LONG status = RegDeleteValueW(key_, value.empty() ? nullptr : value.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            throw RegistryError(name_, status);
    }
    // A default value that is set counts among the values, so such a key is not empty.
    bool Empty() const
    {
        DWORD keys = 0, values = 0;
        const LONG status = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                             nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            throw RegistryError(name_, status);
        return keys == 0 && values == 0;
    }

private:
    HKEY key_ = nullptr;
    std::wstring name_;
};

// Removes the key with everything below it; a missing key is fine. The name must not be empty, or
// it would mean the user's whole classes key.
void DeleteTree(const std::wstring& name)
{
    const LONG status = RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + name).c_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        return;
    throw RegistryError(name, status);
}

// Removes the key when it holds no value and no key, and then each key
// above it, up to (not including) `stop`, that this leaves empty.
void DeleteIfEmpty(std::wstring name, const std::wstring& stop = {})
{
    // For .kom\OpenWithProgids this tries that key, then .kom, then ends on the empty name. A key
    // that is missing or still in use ends the walk, and its parents stay.
    while (!name.empty() && name != stop) {
        {
            // The inner block closes the handle before the key is deleted.
            TKey key;
            if (!TKey::Open(key, name) || !key.Empty())
                return;
        }
        const LONG status = RegDeleteKeyW(HKEY_CURRENT_USER, (kClasses + name).c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            throw RegistryError(name, status);
        const auto parent = name.rfind(L'\\');
        name = parent == std::wstring::npos ? std::wstring() : name.substr(0, parent);
    }
}

// Makes Explorer drop its remembered icons and verbs; this event takes no items, hence the null
// pointers.
void TellTheShell()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// The quotes keep a path with spaces or commas whole; 0 picks the program's first icon.
std::wstring IconOf(const std::filesystem::path& program)
{
    return L"\"" + program.wstring() + L"\",0";
}

// An empty label writes neither text nor icon, as for the standard verb open, which the shell
// names itself.
void WriteVerb(const std::wstring& verb, const std::wstring& label, const std::filesystem::path& program)
{
    TKey key;
    TKey::Create(key, verb);
    if (!label.empty()) {
        key.Set(L"", label);
        key.Set(L"Icon", IconOf(program));
    }
    // The shell runs the default value of the verb's command subkey.
    TKey command;
    TKey::Create(command, verb + L"\\command");
    command.Set(L"", VerbCommand(program));
}

} // namespace

// Only composes the path; whether the file exists is not checked.
std::filesystem::path ViewerProgram(const std::filesystem::path& program)
{
    return program.parent_path() / L"komview.exe";
}

// The shell puts the clicked item's path in place of %1; the quotes keep a path with spaces one
// argument.
std::wstring VerbCommand(const std::filesystem::path& program)
{
    return L"\"" + program.wstring() + L"\" -- \"%1\"";
}

RegistrationOutcome RegisterShell(const std::filesystem::path& program)
{
    RegistrationOutcome outcome;
    // The type as the shell resolves it: the user's, then the machine's.
    const std::wstring users = TypeIn(HKEY_CURRENT_USER, L"HKEY_CURRENT_USER");
    const std::wstring machines = TypeIn(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE");
    // The user's value goes first, as it hides the machine's. With komdrop.kom for the user and
    // another type for the machine, the machine's is reported, which leads to the give-back below.
    if (!users.empty() && !IsOurs(users))
        outcome.foreignType = users;
    else if (!machines.empty() && !IsOurs(machines))
        outcome.foreignType = machines;
    {
        // Written even when .kom is another program's, because "Open with" needs the type. It
        // comes before .kom names it, so a failure here leaves .kom untouched.
        TKey type;
        TKey::Create(type, kType);
        type.Set(L"", kTypeName);
        TKey icon;
        TKey::Create(icon, kType + L"\\DefaultIcon");
        icon.Set(L"", IconOf(program));
        // The default value of the shell key names the verb a double click starts.
        TKey shell;
        TKey::Create(shell, kType + L"\\shell");
        shell.Set(L"", L"open");
        WriteVerb(kType + L"\\shell\\open", L"", ViewerProgram(program));
        // Left there, it would show a second unpack entry whenever .kom names komdrop's type.
        DeleteTree(kOldUnpackVerb);
        WriteVerb(kUnpackVerb, kUnpackHere, program);
        WriteVerb(kPackVerb, kPackToKom, program);
    }
    {
        TKey extension;
        TKey::Create(extension, kExtension);
        if (outcome.foreignType.empty()) {
            extension.Set(L"", kProgId);
            outcome.ownsType = true;
        } else if (IsOurs(users)) {
            // Written by an earlier komdrop over the machine's type of
            // another program, for which the user's value wins: taken back.
            extension.Delete(L"");
            outcome.gaveBack = true;
        }
        // The ProgID is the name of the value; its data stays empty.
        TKey openWith;
        TKey::Create(openWith, kOpenWith);
        openWith.Set(kProgId, L"");
    }
    TellTheShell();
    return outcome;
}

RegistrationOutcome UnregisterShell()
{
    RegistrationOutcome outcome;
    {
        TKey extension;
        // Opens rather than creates, so that nothing is made only to be removed.
        if (TKey::Open(extension, kExtension)) {
            std::wstring current;
            if (extension.Get(L"", current)) {
                if (_wcsicmp(current.c_str(), kProgId) == 0)
                    extension.Delete(L"");
                else if (!current.empty())
                    outcome.foreignType = current;
            }
        }
        // Looked up only for the report: the machine's type counts once the user's value names no
        // other program.
        if (outcome.foreignType.empty()) {
            const std::wstring machines = TypeIn(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE");
            if (!machines.empty() && !IsOurs(machines))
                outcome.foreignType = machines;
        }
        TKey openWith;
        if (TKey::Open(openWith, kOpenWith))
            openWith.Delete(kProgId);
    }
    // Comes after the values are deleted and the handles closed; .kom itself goes too if nothing
    // else is in it.
    DeleteIfEmpty(kOpenWith);
    // Takes the old unpack verb along, which lies below this key.
    DeleteTree(kType);
    DeleteTree(kUnpackVerb);
    DeleteIfEmpty(L"SystemFileAssociations\\.kom\\shell");
    DeleteTree(kPackVerb);
    // Other programs' folder verbs live here too, so it goes only when empty.
    DeleteIfEmpty(L"Directory\\shell");
    TellTheShell();
    return outcome;
}

std::wstring RegisteredText(const std::filesystem::path& program, const RegistrationOutcome& outcome)
{
    // 已为当前用户注册（无需管理员权限）：
    std::wstring text = L"\u5DF2\u4E3A\u5F53\u524D\u7528\u6237\u6CE8\u518C\uFF08\u65E0\u9700\u7BA1\u7406\u5458"
                        L"\u6743\u9650\uFF09\uFF1A\n";
    if (outcome.ownsType)
        // • .kom 文件：komdrop 的图标，双击即在 komview 中打开
        text += L"\u2022 .kom \u6587\u4EF6\uFF1Akomdrop \u7684\u56FE\u6807\uFF0C\u53CC\u51FB\u5373\u5728 komview "
                L"\u4E2D\u6253\u5F00\n";
    else
        // • .kom 文件属于另一个程序（X），保持不变；“打开方式”中可选 komdrop
        text += L"\u2022 .kom \u6587\u4EF6\u5C5E\u4E8E\u53E6\u4E00\u4E2A\u7A0B\u5E8F\uFF08" + outcome.foreignType +
                L"\uFF09\uFF0C\u4FDD\u6301\u4E0D\u53D8\uFF1B\u201C\u6253\u5F00\u65B9\u5F0F\u201D\u4E2D\u53EF\u9009 "
                L"komdrop\n";
    // Appears only together with the line about another program, since gaveBack is set only when
    // there is a foreign type.
    if (outcome.gaveBack)
        text += L"\u2022 " + WideFromUtf8(_("the .kom type an earlier komdrop wrote for you was taken back")) +
                L"\n";
    // • 右键 .kom 文件：“解包到此处”  • 右键文件夹：“打包为 .Kom”
    text += L"\u2022 \u53F3\u952E .kom \u6587\u4EF6\uFF1A\u201C" + kUnpackHere + L"\u201D\n";
    text += L"\u2022 \u53F3\u952E\u6587\u4EF6\u5939\uFF1A\u201C" + kPackToKom + L"\u201D\n\n";
    // 程序：<path>  移动程序后请再次注册。撤销：komdrop.exe --unregister
    text += L"\u7A0B\u5E8F\uFF1A" + program.wstring() + L"\n";
    text += L"\u79FB\u52A8\u7A0B\u5E8F\u540E\u8BF7\u518D\u6B21\u6CE8\u518C\u3002\u64A4\u9500\uFF1A"
            L"komdrop.exe --unregister";
    return text;
}

std::wstring UnregisteredText(const RegistrationOutcome& outcome)
{
    // 已为当前用户移除 komdrop 的文件类型、“解包到此处”和“打包为 .Kom”。
    std::wstring text = L"\u5DF2\u4E3A\u5F53\u524D\u7528\u6237\u79FB\u9664 komdrop \u7684\u6587\u4EF6\u7C7B\u578B"
                        L"\u3001\u201C" + kUnpackHere + L"\u201D\u548C\u201C" + kPackToKom + L"\u201D\u3002";
    // The type may be "?", TypeIn's answer for a name too long to read.
    if (!outcome.foreignType.empty())
        // .kom 文件属于另一个程序（X），保持不变。
        text += L"\n.kom \u6587\u4EF6\u5C5E\u4E8E\u53E6\u4E00\u4E2A\u7A0B\u5E8F\uFF08" + outcome.foreignType +
                L"\uFF09\uFF0C\u4FDD\u6301\u4E0D\u53D8\u3002";
    return text;
}

} // namespace kom::ui::win32
