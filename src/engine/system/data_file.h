#pragma once
// Reading files the game did not write itself (data files, caches): only regular files are
// opened for reading (a FIFO, a device or a folder is refused without blocking), and no more
// than a cap is read, so an endless or huge file cannot exhaust memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace bw {

/// The largest data file the loaders accept.
constexpr size_t kMaxDataFileBytes = size_t(32) << 20;

/// True for a path that data may name: relative, not empty and without "..", so that it
/// stays inside the data folder.
bool IsDataRelativePath(std::string_view path);

/// Reads the whole regular file at `path` into `out`. False with `error` set to
/// "<shown>: <what went wrong>" when it is missing, not a regular file, unreadable or larger
/// than `maxBytes`.
bool ReadRegularFile(const std::string& path, std::string& out, std::string* error, std::string_view shown,
                     size_t maxBytes = kMaxDataFileBytes);

}  // namespace bw
