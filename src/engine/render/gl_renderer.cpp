// GLES 3 resources: programs, meshes, textures, the frame buffer, presenting and read-back,
// and the UI pass.
#include "engine/render/gl_renderer.h"
#include "engine/render/shaders.h"
#include "engine/render/textures.h"
#include "engine/ui/ui_draw.h"
#include "platform/system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace bw::render {

// Looks a location up once and caches it, including the -1 GL returns for a uniform the program
// lacks; setting a uniform at -1 does nothing. The cache is valid only for the current program id.
GLint Program::U(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    GLint loc = glGetUniformLocation(id, name);
    uniforms.emplace(name, loc);
    return loc;
}

namespace {

// Returns 0 on failure, after deleting the shader and filling error if one was given. On success
// the caller owns the shader.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Link(Program& p, const char* vs, const char* fs, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    // Deleting an attached shader only marks it, so it lives until the program is deleted and
    // needs no further tracking.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        if (error) *error = std::string("program link failed: ") + log;
        // The id stays set after a failed link, so the destructor still deletes the program.
        return false;
    }
    return true;
}

// Needs the target vertex array and vertex buffer bound already: each pointer call records the
// array buffer bound at that moment.
void MeshAttributes() {
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
}

/// Per-instance model matrix (4 columns) and tint at locations 4..8.
void InstanceAttributes(GLuint buffer) {
    // Rebinding the array buffer leaves the mesh attributes alone, since each attribute remembers
    // the buffer it was set with.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizei stride = 20 * sizeof(float);
    for (int i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(GLuint(4 + i));
        // Each attribute is four floats, 16 bytes: columns at 0, 16, 32 and 48, and the tint at
        // 64, within a stride of 80 bytes.
        glVertexAttribPointer(GLuint(4 + i), 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(size_t(i) * 16));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(GLuint(4 + i), 1);
    }
}

}  // namespace

// Deletes GL objects directly, so the context must still be current when the renderer is
// destroyed.
GlRenderer::~GlRenderer() {
    for (auto& [k, e] : meshes_) Release(e.gpu);
    for (auto& b : staticBatches_) Release(b.gpu);
    // Unknown texture names share the handle of "none", so one handle can come up several times;
    // GL ignores names that no longer exist.
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t);
    for (auto& [k, e] : images_) glDeleteTextures(1, &e.texture);
    // GL skips zero names, so objects that were never created need no test here.
    GLuint buffers[] = {quadVbo_, particleVbo_, instanceVbo_, streamVbo_, streamIbo_, uiVbo_, uiIbo_};
    glDeleteBuffers(GLsizei(std::size(buffers)), buffers);
    GLuint vaos[] = {emptyVao_, quadVao_, streamVao_, uiVao_};
    glDeleteVertexArrays(GLsizei(std::size(vaos)), vaos);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
    if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    for (Program* p : {&mesh_, &shadow_, &sky_, &particles_, &ui_})
        if (p->id) glDeleteProgram(p->id);
}

bool GlRenderer::Init(std::string* error) {
    using namespace shaders;
    // The chain stops at the first program that fails, so error describes that one.
    if (!Link(mesh_, kMeshVertex, kMeshFragment, error) || !Link(shadow_, kShadowVertex, kShadowFragment, error) ||
        !Link(sky_, kSkyVertex, kSkyFragment, error) || !Link(particles_, kParticleVertex, kParticleFragment, error) ||
        !Link(ui_, kUiVertex, kUiFragment, error))
        return false;
    // Sampler uniforms are stored in the program and a uniform call acts on the program in use, so
    // each is made current once here. The material texture is read from unit 0 and the shadow map
    // from unit 1.
    glUseProgram(mesh_.id);
    glUniform1i(mesh_.U("u_tex"), 0);
    glUniform1i(mesh_.U("u_shadowMap"), 1);
    glUseProgram(particles_.id);
    glUniform1i(particles_.U("u_tex"), 0);
    glUseProgram(ui_.id);
    glUniform1i(ui_.U("u_tex"), 0);
    glUseProgram(0);

    // Must exist before the first mesh is cached, because Mesh ties this buffer into every mesh's
    // vertex array.
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &emptyVao_);

    // Particle quad: corners of a triangle strip, then the per-particle stream.
    const float corners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &particleVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    // Matches AddParticles: position at byte 0, size at 12, colour at 16, 32 bytes in total.
    const GLsizei pstride = 8 * sizeof(float);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, pstride, nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, pstride, reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, pstride, reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(3, 1);

    // Streamed world-space geometry (trails).
    glGenVertexArrays(1, &streamVao_);
    glBindVertexArray(streamVao_);
    glGenBuffers(1, &streamVbo_);
    glGenBuffers(1, &streamIbo_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    // The vertex array records this binding, so binding streamVao_ later brings the index buffer
    // with it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    MeshAttributes();

    // UI triangles.
    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    const GLsizei ustride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, ustride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, ustride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ustride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    // The shadow map: a depth texture read with hardware comparison.
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a lookup returns the result of the depth test instead of the depth, and
    // linear filtering can blend neighbouring results. The test passes when the reference depth is
    // not beyond the stored one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // Only depth is attached, so colour output and colour reads are switched off for this frame
    // buffer.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    // The check applies to the bound frame buffer, so the result is taken before unbinding it.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        if (error) *error = "the shadow frame buffer is incomplete";
        return false;
    }
    // GL errors are kept until asked for, so this one test covers the setup calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL error " + std::to_string(e) + " while setting up";
        return false;
    }
    return true;
}

// Creates a texture on first use and caches it by name. The cache owns the handle, so callers must
// not delete it.
GLuint GlRenderer::Texture(const std::string& name) {
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    if (!IsKnownTexture(name)) {
        Log::Error("Material texture \"" + name + "\" is not one of none, noise, asphalt, sand, camouflage, brick, checker, soft");
        // The fallback is stored under the unknown name as well, so the error is logged once per
        // name. The recursion ends only because "none" is itself a known texture.
        GLuint t = Texture("none");
        textures_[name] = t;
        return t;
    }
    TexturePixels px = GenerateTexture(name);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, px.width, px.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.rgba.data());
    // The minifying filter below reads mipmaps, and the texture would be incomplete without the
    // full chain.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps filtering at the border from mixing in the opposite edge; the others repeat
    // so that a texture scale can tile them.
    GLint wrap = name == "soft" ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    textures_[name] = t;
    return t;
}

// Returns the image's texture and leaves it bound on the active unit. Entries are keyed by
// address, with a weak pointer to tell whether the same image still lives there.
GLuint GlRenderer::ImageTexture(const std::shared_ptr<const ImageData>& image) {
    ImageCacheEntry& e = images_[image.get()];
    if (e.texture && (e.source.expired() || e.source.lock() != image)) {
        glDeleteTextures(1, &e.texture);  // the address was reused by another image
        e = {};
    }
    if (!e.texture) glGenTextures(1, &e.texture);
    glBindTexture(GL_TEXTURE_2D, e.texture);
    // A new or reset entry has an empty weak pointer, which counts as expired, so the first upload
    // happens even if the version numbers happen to match.
    if (e.version != image->version || e.source.expired()) {
        e.source = image;
        e.version = image->version;
        // An image with no size or too few bytes becomes a single white pixel instead of being
        // read past its end. A 64 by 64 image needs 16384 bytes.
        bool ok = image->width > 0 && image->height > 0 &&
                  image->rgba.size() >= size_t(image->width) * size_t(image->height) * 4;
        const uint8_t white[4] = {255, 255, 255, 255};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ok ? image->width : 1, ok ? image->height : 1, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, ok ? image->rgba.data() : white);
        // No mipmaps are made for images, so the filter must be one that does not use them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return e.texture;
}

// Leaves the new vertex array bound, which Mesh relies on to attach the instance attributes. The
// caller owns the buffers and frees them through Release.
GpuMesh GlRenderer::Upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    MeshAttributes();
    g.indexCount = GLsizei(indices.size());
    return g;
}

void GlRenderer::Release(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    // Clearing the handles makes a second release of the same mesh do nothing.
    m = {};
}

namespace {

// The normal is passed in because flat shading replaces the mesh's own. Missing texture
// coordinates stay zero and missing colours become white, but i must be a valid position index.
Vertex MakeVertex(const MeshData& m, uint32_t i, const Vector3& n) {
    Vertex v{};
    const Vector3& p = m.positions[i];
    v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
    v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
    if (i < m.uvs.size()) v.uv[0] = m.uvs[i].x, v.uv[1] = m.uvs[i].y;
    Color c = i < m.colors.size() ? m.colors[i] : Color::white();
    v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = c.a;
    return v;
}

// A normal count that differs from the position count, including none at all, selects flat
// shading.
bool PerCorner(const MeshData& m) { return m.normals.size() != m.positions.size(); }

/// The GPU vertices and indices of a mesh; without normals, one flat-shaded vertex per corner.
void GpuGeometry(const MeshData& m, std::vector<Vertex>& vertices, std::vector<uint32_t>* indices) {
    if (!PerCorner(m)) {
        for (uint32_t i = 0; i < m.positions.size(); ++i) vertices.push_back(MakeVertex(m, i, m.normals[i]));
        // Refresh passes no index list when it only needs vertices.
        if (!indices) return;
        for (uint32_t i : m.indices)
            if (i < m.positions.size()) indices->push_back(i);
        // Trims the list to whole triangles: 7 indices become 7 / 3 * 3 = 6.
        indices->resize(indices->size() / 3 * 3);
        return;
    }
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        // One bad corner drops the whole triangle, so the corners that follow stay grouped in
        // threes.
        if (a >= m.positions.size() || b >= m.positions.size() || c >= m.positions.size()) continue;
        Vector3 n = Vector3::Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]).normalized();
        for (uint32_t i : {a, b, c}) {
            // The index is taken before the vertex is pushed, so indices simply run 0, 1, 2 and so
            // on. Their count equals the vertex count, which Refresh depends on.
            if (indices) indices->push_back(uint32_t(vertices.size()));
            vertices.push_back(MakeVertex(m, i, n));
        }
    }
}

}  // namespace

// Rewrites vertices in the existing buffers and returns true, or returns false to make Mesh build
// new ones. If the upload was at version 5, a layoutVersion of 6 forces a rebuild while 3 does
// not.
bool GlRenderer::Refresh(MeshCacheEntry& entry, const MeshData& m) {
    // A new vertex count, new triangles or a change of shading kind need new buffers.
    if (m.layoutVersion > entry.version || entry.perCorner != PerCorner(m) || m.indices.size() != entry.sourceIndices)
        return false;
    std::vector<Vertex> vertices;
    if (entry.perCorner) {
        // Flat normals follow every moved corner: the whole buffer, in place.
        GpuGeometry(m, vertices, nullptr);
        // Flat-shaded meshes have one vertex per index, so indexCount is also the buffer's
        // capacity in vertices. Any other count would not fit the uploaded index list.
        if (vertices.size() != size_t(entry.gpu.indexCount)) return false;  // a corner now out of range
        glBindBuffer(GL_ARRAY_BUFFER, entry.gpu.vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        stats_->meshBytes += int64_t(vertices.size() * sizeof(Vertex));
    } else {
        // One step behind: the runs of that step; further behind: the span of the steps missed.
        std::vector<VertexRange> runs =
            entry.version + 1 == m.version ? m.lastChanges : std::vector<VertexRange>{m.ChangedSince(entry.version)};
        glBindBuffer(GL_ARRAY_BUFFER, entry.gpu.vbo);
        for (const VertexRange& run : runs) {
            // MakeVertex and the normals are indexed without a check, so a run reaching past the
            // last position is skipped.
            if (run.count == 0 || run.end() > m.positions.size()) continue;
            vertices.clear();
            for (uint32_t i = run.first; i < run.end(); ++i) vertices.push_back(MakeVertex(m, i, m.normals[i]));
            // Only the run's bytes are replaced: a run starting at 10 with 5 vertices rewrites
            // vertices 10 to 14.
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(size_t(run.first) * sizeof(Vertex)),
                            GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
            stats_->meshBytes += int64_t(vertices.size() * sizeof(Vertex));
        }
    }
    entry.version = m.version;
    stats_->meshUpdates++;
    return true;
}

// Returns the cached GPU copy of a mesh, refreshed or rebuilt as needed, or null when there is
// nothing to draw. The pointer leads into the cache entry, so use it before the mesh is rebuilt or
// evicted.
const GpuMesh* GlRenderer::Mesh(const MeshPtr& mesh) {
    if (!mesh || mesh->indices.empty()) return nullptr;
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end()) {
        MeshCacheEntry& e = it->second;
        // A freed mesh's address may be reused, so the entry counts only if its weak pointer still
        // leads to this very mesh.
        if (e.source.lock() == mesh) {
            if (e.version == mesh->version || Refresh(e, *mesh)) return &e.gpu;
        }
        // Reached when the address belongs to another mesh or Refresh declined; the old buffers
        // are freed before the entry goes.
        Release(e.gpu);
        meshes_.erase(it);
    }
    const MeshData& m = *mesh;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    GpuGeometry(m, vertices, &indices);
    // Every triangle was rejected. Nothing is cached, so the next call tries again.
    if (indices.empty()) return nullptr;
    GpuMesh g = Upload(vertices, indices);
    // Must come while the vertex array from Upload is still bound, since the attributes are
    // recorded there.
    InstanceAttributes(instanceVbo_);
    glBindVertexArray(0);
    stats_->meshUploads++;
    stats_->meshBytes += int64_t(vertices.size() * sizeof(Vertex) + indices.size() * sizeof(uint32_t));
    auto& entry = meshes_[mesh.get()];
    entry.source = mesh;
    entry.gpu = g;
    entry.version = m.version;
    // Keeps the mesh's own index count, not the filtered GPU count, because Refresh compares it
    // with the mesh's list.
    entry.sourceIndices = m.indices.size();
    entry.perCorner = PerCorner(m);
    return &entry.gpu;
}

void GlRenderer::EvictExpired() {
    // Only every 120th call sweeps the caches. The entries hold weak pointers, so they never keep
    // a mesh or image alive themselves.
    if (++framesSinceEvict_ < 120) return;
    framesSinceEvict_ = 0;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            Release(it->second.gpu);
            // Erasing invalidates the current iterator, so the loop continues from the one erase
            // returns.
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.texture);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlRenderer::EnsureTarget(int width, int height) {
    // With the size unchanged the bindings are left alone; after a resize fbo_ remains bound.
    // Callers should not count on either state.
    if (fbo_ && width == targetW_ && height == targetH_) return;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colorRb_);
        glGenRenderbuffers(1, &depthRb_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    // Giving the same renderbuffer new storage replaces the old, so a resize needs no deletion.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    targetW_ = width;
    targetH_ = height;
    // New storage has undefined contents, so ReadPixels must refuse until a frame has been drawn.
    frameDrawn_ = false;
}

bool GlRenderer::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    // On failure the size and pixels passed in are left untouched.
    if (!frameDrawn_ || !fbo_) return false;
    width = targetW_;
    height = targetH_;
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // Rows are written without padding, matching the width * 4 bytes per row that the copy below
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows start at the bottom; images start at the top.
    rgba.resize(raw.size());
    size_t row = size_t(width) * 4;
    // For a height of 4, output row 0 comes from GL row 3 and output row 3 from GL row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rgba[size_t(y) * row], &raw[size_t(height - 1 - y) * row], row);
    return true;
}

void GlRenderer::Count(GLsizei indices, GLsizei instances) {
    stats_->drawCalls++;
    // Six indices over 10 instances count as 20 triangles. The division is widened before
    // multiplying, so large instance counts do not overflow 32 bits.
    stats_->triangles += int64_t(indices / 3) * instances;
}

// Draws into whichever frame buffer is bound, at the target's size. Blending stays on and depth
// testing and writing stay off afterwards, so the next pass must set what it needs.
void GlRenderer::DrawUi(const UiDrawList& ui) {
    if (ui.batches.empty() || ui.vertices.empty() || ui.indices.empty()) return;
    int w = targetW_, h = targetH_;
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha is added with its own factors so an opaque target stays opaque: 0.5 over 1 gives 0.5 +
    // 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_.id);
    glUniform2f(ui_.U("u_screen"), float(w), float(h));
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ui.vertices.size() * sizeof(UiVertex)), ui.vertices.data(), GL_STREAM_DRAW);
    // Goes into uiIbo_, which the vertex array bound above carries with it.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ui.indices.size() * sizeof(uint32_t)), ui.indices.data(),
                 GL_STREAM_DRAW);
    // ImageTexture and Texture may create and bind textures inside the loop, so unit 0 is selected
    // first.
    glActiveTexture(GL_TEXTURE0);
    for (const UiBatch& b : ui.batches) {
        // Batches are drawn in list order, later ones on top. One that is empty or reaches past
        // the index list is skipped; the sum is done in size_t so it cannot wrap at 32 bits.
        if (b.indexCount == 0 || size_t(b.firstIndex) + b.indexCount > ui.indices.size()) continue;
        glBindTexture(GL_TEXTURE_2D, b.image ? ImageTexture(b.image) : Texture("none"));
        // A clip without area means no clipping, not an empty result.
        if (b.clip.width > 0 && b.clip.height > 0) {
            glEnable(GL_SCISSOR_TEST);
            // The origin is cut to whole pixels and the size is rounded: an x of 10.7 becomes 10
            // and a width of 20.5 becomes 21.
            glScissor(GLint(b.clip.x), GLint(b.clip.y), GLsizei(b.clip.width + 0.5f), GLsizei(b.clip.height + 0.5f));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(size_t(b.firstIndex) * sizeof(uint32_t)));
        Count(GLsizei(b.indexCount));
    }
    // The scissor also limits clears, so leaving it on would confine the next clear to the last
    // clip.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace bw::render
