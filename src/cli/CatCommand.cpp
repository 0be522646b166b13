#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "ops/CatKom.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kom::cli {

namespace {

// Standard output (checked as a whole by FinishStandardOutput); a write
// that fails ends the command at once.
class StdoutSink final : public ByteSink {
public:
    void Write(const void* data, std::size_t size) override
    {
        if (!std::cout.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)))
            throw Error(PathFromUtf8(_("standard output")), _("cannot write"));
    }
};

} // namespace

int RunCat(const Arguments& arguments)
{
#ifdef _WIN32
    // Bytes go out as they are, with no line ends changed.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Arguments one = arguments;
    one.operands.resize(1); // the archive; the rest name its entries
    return ForEachOperand(one, [&](const std::string& operand) {
        StdoutSink out;
        const std::vector<std::string> names(arguments.operands.begin() + 1, arguments.operands.end());
        CatKom(ArchiveOperand(operand), names, out, {arguments.threads, nullptr, &InterruptRequested()},
               arguments.ignoreCase || kNamesIgnoreCase);
        std::cout.flush();
    });
}

} // namespace kom::cli
