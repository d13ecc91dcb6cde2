// dubext-menu: the answer of `dubext menu`, given without loading the media
// libraries and the window toolkit, whose loading alone takes longer than a
// file manager may wait at each change of the selection. It reads the
// cameras' and recorders' containers itself; when the answer hangs on a file
// it cannot judge, it becomes `dubext menu` (the program beside it) with the
// same arguments.
//
//   dubext-menu [--target DIR] [--json] [--] FILE...
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "approved_locations.h"
#include "container_tracks.h"
#include "log.h"
#include "menu_answer.h"
#include "menu_arguments.h"
#include "menu_decision.h"
#include "file_paths.h"
#include "program_version.h"
#include "selection_qualification.h"

namespace {

using namespace brindle;

// `dubext` beside this program, where the package and the build put both.
std::string fullProgram() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    return platform::folderOf(std::string(buffer, static_cast<size_t>(n))) + "/dubext";
}

// Replaces this process with `dubext menu` and the same arguments; returns
// only when that cannot start.
void handOverToFullProgram(int argc, char** argv) {
    const std::string program = fullProgram();
    std::vector<char*> arguments = {const_cast<char*>("dubext"), const_cast<char*>("menu")};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    log::linef("cannot start %s for the files it must judge: %s; answering from the others",
               program.c_str(), std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    log::open("dubext-menu");
    CLI::App app{"Prints the context-menu item for a folder and a selection, as `dubext menu` does.",
                 "dubext-menu"};
    app.set_version_flag("--version", std::string("dubext-menu ") + kProgramVersion);
    cli::MenuOptions options;
    cli::addMenuOptions(app, options);
    if (const std::optional<int> status = cli::parseCommandLine(app, argc, argv)) return *status;

    const std::vector<std::string> files = cli::absolutePaths(options.files);
    const std::string target = cli::targetFolder(options.target, options.files);
    const std::optional<std::vector<std::string>> bookmarks = locations::storedBookmarks();
    const std::vector<std::string> allowed = locations::resolveBookmarks(bookmarks);
    std::optional<ext::Qualification> found;
    const ext::MenuItem item = ext::decideMenu(allowed, target, [&] {
        locations::startAccessToAll(bookmarks);
        if (!found) found = ext::qualifySelection(files, ext::kSelectionTestBudget, ext::containerTrackKinds);
        return *found == ext::Qualification::qualifies;
    });
    if (found == ext::Qualification::undecided) handOverToFullProgram(argc, argv);
    const ext::MenuItem background = ext::decideMenu(allowed, target, [] { return false; });
    std::cout << ext::menuAnswerText(item, background, options.json);
    return 0;
}
