#pragma once
// Getting a real GLES context in tests: an X server (the one in DISPLAY, or a private Xvfb
// started here) with SDL's x11 driver, or SDL's offscreen driver through EGL.
#include "platform/render.h"

#include <string>
#include <vector>

namespace bw::test {

/// A private Xvfb for the lifetime of the object; `display` is empty when it could not start.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

/// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

/// Installs an offscreen GLES 3 renderer of `width` x `height` (no vsync); false when the
/// offscreen driver gives no context here (the caller skips its test).
bool InstallOffscreenRenderer(Engine& engine, int width, int height);

/// A decoded PNG, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    Color At(int x, int y) const;  ///< y from the top
    /// Mean colour of a rectangle given in fractions of the image (y from the top).
    Color Mean(float x0, float y0, float x1, float y1) const;
};
bool LoadPng(const std::string& path, Image& out);

}  // namespace bw::test
