#include "ui/StartArguments.h"

#include "platform/Translation.h"

namespace kom::ui {

StartRequest ParseStartArguments(std::vector<std::filesystem::path> arguments)
{
    StartRequest request;
    // front() needs an element. Without arguments the request keeps its default action, Open, and
    // an empty path list.
    if (!arguments.empty()) {
        const std::filesystem::path& first = arguments.front();
        if (first == "-h" || first == "--help")
            return {StartAction::Help, {}};
        if (first == "--version")
            return {StartAction::Version, {}};
#ifdef _WIN32
        // Built only for Windows; elsewhere "--register" passes through as a path to open.
        if (first == "--register")
            return {StartAction::Register, {}};
        if (first == "--unregister")
            return {StartAction::Unregister, {}};
#endif
        // {"--", "-h"} leaves the single path "-h". The erase invalidates `first`, so nothing
        // below may read it.
        if (first == "--")
            arguments.erase(arguments.begin());
    }
    request.paths = std::move(arguments);
    return request;
}

namespace {

// The paragraph of --help on several paths, on both systems.
std::string SeveralPathsText()
{
    return _("Started with several PATHs (a selection in a file manager), it works them in turn, each as a\n"
             "drop of it alone, and then one box says what came of each.\n");
}

// The paragraph of --help on a komdrop started while another is open.
std::string HandOffHelpText()
{
#ifdef _WIN32
    return _("Started with PATHs while a komdrop.exe window of yours is open, it opens no window: it hands them\n"
             "to that window, which works them after what it is doing, and ends.\n");
#else
    return _("Started with PATHs while a komdrop window of yours is open on the same display, it opens no\n"
             "window: it hands them to that window, which works them after what it is doing, and exits 0\n"
             "(through $XDG_RUNTIME_DIR; without it every komdrop opens its own window).\n");
#endif
}

} // namespace

std::string StartHelpText()
{
    // Each paragraph is one text for the catalog, with the line breaks the
    // translation gives it.
#ifdef _WIN32
    // TRANSLATORS: translate only "usage:", and keep the lines below it in line with what follows it.
    return std::string(_("usage: komdrop.exe [PATH...]\n"
                         "       komdrop.exe --register | --unregister\n"
                         "       komdrop.exe --help | --version\n")) +
           "\n" +
           _("Opens the drop window. Drop an archive X.kom (any letter case of .kom) on it to unpack it into the\n"
           "folder X beside it, or a folder F to pack it into the archive F.Kom beside it. Started with a PATH\n"
           "(a drop on komdrop.exe in Explorer, or \"Open with\"), the window handles it as a drop of it.\n") +
           "\n" + SeveralPathsText() + "\n" + HandOffHelpText() + "\n" +
           // TRANSLATORS: the quoted commands are Explorer's menu items, in Chinese in every language.
           _("--register adds komdrop to Explorer for you alone (no administrator rights): the .kom file type\n"
           "with its icon, opened by komdrop, and the context-menu commands \"解包到此处\" (unpack here) on\n"
           "archives and \"打包为 .Kom\" (pack into .Kom) on folders. A .kom type of another program is left\n"
           "as it is. After moving komdrop.exe, register again. --unregister removes what --register wrote.\n") +
           "\n" +
           _("Exit status: 0 when the window is closed, the PATHs were handed to the open window or the\n"
             "registration is done, 1 when the window cannot start or the registry cannot be written.\n");
#else
    // TRANSLATORS: translate only "usage:", and keep the line below it in line with what follows it.
    return std::string(_("usage: komdrop [PATH...]\n"
                         "       komdrop --help | --version\n")) +
           "\n" +
           _("Opens the drop window. Drop an archive X.kom (any letter case of .kom) on it to unpack it into the\n"
           "folder X beside it, or a folder F to pack it into the archive F.Kom beside it. Started with a PATH\n"
           "(as \"Open with\" does), the window handles it as a drop of it; -- before a PATH that begins with -\n"
           "keeps it from being taken for an option.\n") +
           "\n" + SeveralPathsText() + "\n" + HandOffHelpText() + "\n" +
           _("Exit status: 0 when the window is closed or the PATHs were handed to the open window, 1 when it\n"
             "cannot start (no graphical session).\n");
#endif
}

std::string VersionText()
{
    // KOM_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    return "komdrop " KOM_VERSION "\n";
}

} // namespace kom::ui
