// komdrop's place in Explorer, for the current user only and without
// administrator rights: everything lives under the user's classes,
// HKEY_CURRENT_USER\Software\Classes (komdrop.exe --register, --unregister).
//
// --register writes:
//   .kom                          (default) = komdrop.kom, unless the type
//                                 the shell resolves (the user's .kom, else
//                                 the machine's) is another program's; one
//                                 an earlier komdrop wrote over the
//                                 machine's type of another is taken back
//   .kom\OpenWithProgids          komdrop.kom (so "Open with" offers it)
//   komdrop.kom                   the file type: its name, DefaultIcon, the
//                                 verb open (a double click: komview.exe,
//                                 the archive browser beside komdrop.exe)
//   SystemFileAssociations\.kom\shell\komdrop.unpack
//                                 "解包到此处" on every .kom file, whichever
//                                 program's type .kom names
//   Directory\shell\komdrop.pack  "打包为 .Kom" on folders
// Every command is "<komdrop.exe>" -- "%1" (open's "<komview.exe>" -- "%1"),
// with the program's own path as it runs now: registering again after moving the folder follows it.
// Registry key names ignore letter case, so .kom, .Kom and .KOM are one key.
//
// --unregister removes exactly those values and keys, and the keys that
// they leave empty; a .kom type that another program set is left as it is.
#pragma once

#include <filesystem>
#include <string>

namespace kom::ui::win32 {

inline constexpr const wchar_t* kProgId = L"komdrop.kom";

struct RegistrationOutcome {
    // The program whose type .kom names, as the shell resolves it, when it
    // is not komdrop's (its ProgID); empty when .kom is komdrop's or nobody's.
    std::wstring foreignType;
    // RegisterShell: .kom is komdrop's type now (a double click unpacks).
    bool ownsType = false;
    // RegisterShell: the user's .kom named komdrop.kom over the machine's
    // type of another program, and was removed.
    bool gaveBack = false;
};

// The command every verb starts: "<program>" -- "%1".
std::wstring VerbCommand(const std::filesystem::path& program);
// The archive browser that the open verb starts: komview.exe in the folder
// of komdrop.exe.
std::filesystem::path ViewerProgram(const std::filesystem::path& program);

// Writes komdrop's keys for `program` and tells the shell; throws
// kom::Error naming the key and the system's reason when a write fails.
RegistrationOutcome RegisterShell(const std::filesystem::path& program);
// Removes them and tells the shell; throws as RegisterShell does.
RegistrationOutcome UnregisterShell();

// What the box after each says: what was done, how to undo it, and the
// other program's type when .kom is not komdrop's.
std::wstring RegisteredText(const std::filesystem::path& program, const RegistrationOutcome& outcome);
std::wstring UnregisteredText(const RegistrationOutcome& outcome);

} // namespace kom::ui::win32
