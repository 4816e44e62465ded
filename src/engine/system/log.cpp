// Log output through one spdlog logger with two sinks: stderr ("[level] text") and a capture
// sink that copies every line into the LogCapture objects alive at the time.
#include "platform/system.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

namespace bw {

struct LogCaptureAccess {
    static void Append(LogCapture& capture, LogLevel level, std::string_view text) {
        // The text is copied because the view points into spdlog's message, which is gone once the
        // log call returns.
        capture.lines_.emplace_back(level, std::string(text));
    }
};

namespace {

// Captures register here; the capture sink appends to each of them.
struct CaptureRegistry {
    // Guards the list and also the appends made by the sink. Nothing may log while holding it: the
    // sink would try to lock it again on the same thread.
    std::mutex mutex;
    std::vector<LogCapture*> captures;
};

CaptureRegistry& Registry() {
    static auto* registry = new CaptureRegistry;  // outlives every static that might log
    return *registry;
}

// Folds spdlog's finer scale into three levels: critical becomes Error, while trace and debug
// become Info.
LogLevel FromSpdlog(spdlog::level::level_enum level) {
    if (level >= spdlog::level::err) return LogLevel::Error;
    if (level == spdlog::level::warn) return LogLevel::Warning;
    return LogLevel::Info;
}

spdlog::level::level_enum ToSpdlog(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    // Takes the raw payload, not the formatted line, so captured text has no "[level] " prefix and
    // compares equal to what was passed to Log. Lines under the minimum level are dropped by the
    // logger and never get here.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string_view text(msg.payload.data(), msg.payload.size());
        CaptureRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        for (LogCapture* capture : registry.captures)
            LogCaptureAccess::Append(*capture, FromSpdlog(msg.level), text);
    }
    void flush_() override {}
};

// Kept apart from the logger so that the level can be read without creating it.
std::atomic<LogLevel> minimumLevel{LogLevel::Info};

spdlog::logger& Logger() {
    // Built on first use and never deleted, so destructors of static objects can still log.
    // Initialisation of a local static is thread-safe, so concurrent first calls get the same
    // logger.
    static auto* logger = [] {
        auto sinks = spdlog::sinks_init_list{std::make_shared<spdlog::sinks::stderr_sink_mt>(),
                                             std::make_shared<CaptureSink>()};
        auto* created = new spdlog::logger("bulwark", sinks);
        created->set_pattern("[%l] %v");
        created->set_level(ToSpdlog(minimumLevel.load()));
        // Errors are flushed at once, so they are not left in a buffer if the process dies soon
        // after.
        created->flush_on(spdlog::level::err);
        return created;
    }();
    return *logger;
}

void Write(LogLevel level, std::string_view text) {
    Logger().log(spdlog::source_loc{}, ToSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace

namespace Log {

void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }

void SetLevel(LogLevel minimum) {
    // Stored before Logger() is called: if that call creates the logger, it already starts with
    // the new level.
    minimumLevel.store(minimum);
    Logger().set_level(ToSpdlog(minimum));
}

LogLevel Level() { return minimumLevel.load(); }

// Only the name is lowered, so the words compared with it must be lowercase. "WARNING" matches,
// "warn" does not because the lengths differ. On false `out` keeps its value, so a caller can
// preset a default.
bool ParseLevel(std::string_view name, LogLevel& out) {
    auto equalsIgnoringCase = [name](std::string_view word) {
        return name.size() == word.size() &&
               std::equal(name.begin(), name.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    if (equalsIgnoringCase("info")) out = LogLevel::Info;
    else if (equalsIgnoringCase("warning")) out = LogLevel::Warning;
    else if (equalsIgnoringCase("error")) out = LogLevel::Error;
    else return false;
    return true;
}

}  // namespace Log

LogCapture::LogCapture() {
    Logger();  // the sink must exist before the first line we expect to see
    CaptureRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // The registry keeps this raw address, so the object must stay where it is until its
    // destructor removes it.
    registry.captures.push_back(this);
}

LogCapture::~LogCapture() {
    CaptureRegistry& registry = Registry();
    // Waits for a sink call in progress, so no append can reach the object after it leaves the
    // list.
    std::lock_guard lock(registry.mutex);
    std::erase(registry.captures, this);
}

bool LogCapture::Contains(LogLevel level, std::string_view exactText) const {
    return Count(level, exactText) > 0;
}

// The whole text must match, case included; a part of a line does not count.
size_t LogCapture::Count(LogLevel level, std::string_view exactText) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
        return line.first == level && line.second == exactText;
    }));
}

size_t LogCapture::CountLevel(LogLevel level) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                             [&](const auto& line) { return line.first == level; }));
}

// The capture stays registered, so lines logged afterwards are recorded again.
void LogCapture::Clear() { lines_.clear(); }

}  // namespace bw
