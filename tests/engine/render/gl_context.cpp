/*
 * Gives render tests something to draw on and a way to read back the result. A child X server
 * reports its display number through a pipe and is stopped and reaped when its owner goes; a
 * scoped variable can then point code at that display. Screenshots are decoded to four bytes per
 * pixel, which the image methods turn into colours of 0 to 1, singly or averaged.
 */
#include "gl_context.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bw::test {

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end; otherwise a server that exits early would
    // never show as end of file and the read below would wait for its timeout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    // The 10 s limit applies to each byte, not to the whole number. A timeout, end of file or
    // error also ends the loop, and with no digits read the display stays empty.
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // pid_ is still -1 if the start failed, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer. The flag tells an unset variable
    // from one set to an empty string.
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

Color Image::At(int x, int y) const {
    // Rows are packed without padding: in a 320 wide image (2, 1) starts at byte (320 + 2) x 4 =
    // 1288. Coordinates must lie inside the image.
    const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Color Image::Mean(float x0, float y0, float x1, float y1) const {
    // Covers at least one pixel, even for an empty range: 0.5 to 0.5 of 320 gives 160 up to 161.
    int ax = int(x0 * float(width)), bx = std::max(ax + 1, int(x1 * float(width)));
    int ay = int(y0 * float(height)), by = std::max(ay + 1, int(y1 * float(height)));
    Color sum{0, 0, 0, 0};
    int n = 0;
    for (int y = ay; y < by && y < height; ++y)
        for (int x = ax; x < bx && x < width; ++x, ++n) sum = sum + At(x, y);
    // A rectangle that starts past the edge has no pixels and yields zero instead of a division by
    // zero.
    return n ? sum / float(n) : sum;
}

bool InstallOffscreenRenderer(Engine& engine, int width, int height) {
    RendererOptions options;
    options.width = width;
    options.height = height;
    options.vsync = false;
    // The call returns the mode it ended up with, so any other mode counts as failure.
    return InstallRenderer(engine, RenderMode::Offscreen, options) == RenderMode::Offscreen;
}

bool LoadPng(const std::string& path, Image& out) {
    int channels = 0;
    // Asks for four channels whatever the file holds, which is what makes the byte count below
    // right.
    unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
    if (!data) return false;
    out.rgba.assign(data, data + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace bw::test
