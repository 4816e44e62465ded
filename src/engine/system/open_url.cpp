// Opening an address: strict checks first, then the platform's opener started with
// posix_spawnp (argument vector, no shell). A detached thread reaps the opener.
#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace bw::System {
namespace {

#if defined(__APPLE__)
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

constexpr size_t kMaxUrlLength = 4096;
constexpr std::array<std::string_view, 4> kAllowedSchemes = {"http", "https", "market", "mailto"};

// Guards testHandler, which can be replaced while another thread opens an address.
std::mutex handlerMutex;
std::function<bool(const std::string&)> testHandler;

bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsSchemeChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; }

// The characters an address may hold: unreserved, reserved, and "%" for escapes.
bool IsAddressChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Each "%" needs two hex digits after it: "%41" passes, while "%4" and "%zz" fail. Spaces, quotes,
// backslashes, control characters and bytes outside ASCII are not in the accepted set.
bool HasValidCharacters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!IsAddressChar(c)) return false;
        if (c == '%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])))
            return false;
    }
    return true;
}

std::string Lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Hierarchical web addresses need "//" and a host.
bool HasAuthority(std::string_view rest) {
    if (rest.substr(0, 2) != "//") return false;
    std::string_view authority = rest.substr(2);
    // The host part ends at the first "/", "?" or "#": "//host/a" gives "host", while "///a" and
    // "//?q" give nothing and are refused. Without such a character find_first_of returns npos and
    // the whole rest is taken.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    return !authority.empty();
}

// Control characters and anything outside printable ASCII are shown as \xNN so that a
// rejected address cannot forge or break log lines.
std::string Printable(std::string_view text) {
    std::string out;
    // The cut counts input bytes, before escaping. A line feed becomes the four characters \x0a,
    // so the result can grow to 1024 characters plus the dots.
    for (char c : text.substr(0, 256)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > 256) out += "...";
    return out;
}

// True means that the opener was started, not that it succeeded. Its exit status is known only
// later, on the waiting thread, which can do no more than log it.
bool Spawn(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string opener = kOpener;
    // argv wants mutable pointers, hence the cast and the local copy of the opener's name. The
    // address is a single argument, and since IsAllowedURL requires a leading letter it cannot be
    // read as an option.
    char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int result = posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (result != 0) {
        Log::Warning(std::string("OpenURL: could not start ") + kOpener + ": " + std::strerror(result));
        return false;
    }
    // Waiting here would block the caller until the opener ends, and not waiting at all would
    // leave a zombie process. The pid is captured by value because this function returns first.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // An opener ended by a signal has no exit code and is reported as -1.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Log::Warning(std::string("OpenURL: ") + kOpener + " failed with status " +
                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }).detach();
    return true;
}

}  // namespace

bool IsAllowedURL(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlLength) return false;
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(url[0])) return false;
    std::string_view scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!IsSchemeChar(c)) return false;
    std::string lowered = Lowercase(scheme);
    bool allowed = false;
    for (std::string_view known : kAllowedSchemes) allowed = allowed || lowered == known;
    std::string_view rest = url.substr(colon + 1);
    if (!allowed || rest.empty() || !HasValidCharacters(rest)) return false;
    // The other allowed schemes have no such need: "mailto:name" passes without "//".
    if ((lowered == "http" || lowered == "https") && !HasAuthority(rest)) return false;
    return true;
}

bool OpenURL(std::string_view url) {
    if (!IsAllowedURL(url)) {
        Log::Warning("OpenURL: rejected address \"" + Printable(url) + "\"");
        return false;
    }
    std::string address(url);
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard lock(handlerMutex);
        // Copied under the lock and called after it is released, so a handler may itself call
        // SetOpenUrlHandlerForTests without deadlock.
        handler = testHandler;
    }
    if (!handler) return Spawn(address);
    if (handler(address)) return true;
    // Printable is not needed here, since an accepted address holds only printable ASCII.
    Log::Warning("OpenURL: the opener failed for \"" + address + "\"");
    return false;
}

// An empty function brings back the platform's opener. The address checks run before any handler,
// so a handler never sees a rejected address.
void SetOpenUrlHandlerForTests(std::function<bool(const std::string&)> handler) {
    std::lock_guard lock(handlerMutex);
    testHandler = std::move(handler);
}

}  // namespace bw::System
