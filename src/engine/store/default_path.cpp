// Where the profile lives by default: the user's data folder as the XDG base directory rules
// give it (an unset, empty or relative XDG_DATA_HOME falls back to ~/.local/share).
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace bw {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

std::string DataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return WithoutTrailingSlashes(xdg);
    std::string home = HomeFolder();
    if (home.empty()) return ".";
    return WithoutTrailingSlashes(home) + "/.local/share";
}

}  // namespace

std::string Settings::DefaultPath() { return DataFolder() + "/bulwark/profile.db"; }

}  // namespace bw
