#pragma once
// System services: log output and opening an address with the platform's opener.
//
// Log: three levels (Info < Warning < Error). Every line goes to stderr as "[info] text",
// "[warning] text" or "[error] text"; lines below the minimum level (SetLevel, the
// --log-level option) are dropped everywhere, captures included. Texts are written exactly as
// given: game code passes its fixed texts and tests compare them with LogCapture. Safe to
// call from any thread.
//
// OpenURL: accepts only a well-formed absolute address in plain ASCII (scheme ":" rest, the
// scheme one of http, https, market, mailto; no whitespace, no control characters, only the
// characters an address may hold, "%" followed by two hex digits). The address is handed to
// the platform's opener (xdg-open) as one argument through posix_spawnp, never through a
// shell; the call does not wait for the opener to finish.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void Info(std::string_view text);                       ///< "[info] text"
void Warning(std::string_view text);                    ///< "[warning] text"
void Error(std::string_view text);                      ///< "[error] text"
void SetLevel(LogLevel minimum);                        ///< drops lines below `minimum`
LogLevel Level();                                       ///< the current minimum
bool ParseLevel(std::string_view name, LogLevel& out);  ///< "info", "warning", "error" (any case)
}  // namespace Log

/// Records every line logged while it is alive (level and exact text), for tests.
/// Several captures may be alive at once; each sees every line. Read it from the logging
/// thread or once logging has stopped.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines in the order they were logged.
    const std::vector<std::pair<LogLevel, std::string>>& lines() const { return lines_; }
    /// True when a line with this level and exactly this text was logged.
    bool Contains(LogLevel level, std::string_view exactText) const;
    /// Number of lines with this level and exactly this text.
    size_t Count(LogLevel level, std::string_view exactText) const;
    /// Number of lines at this level.
    size_t CountLevel(LogLevel level) const;
    /// Forgets the recorded lines.
    void Clear();

private:
    friend struct LogCaptureAccess;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

namespace System {
/// Opens `url` with the platform's opener; false (and a warning) when rejected or it cannot start.
bool OpenURL(std::string_view url);
/// True when `url` passes the checks OpenURL makes before opening it.
bool IsAllowedURL(std::string_view url);
/// Test hook: when set, OpenURL hands accepted addresses to it instead of spawning; empty clears.
void SetOpenUrlHandlerForTests(std::function<bool(const std::string&)> handler);
}  // namespace System

}  // namespace bw
