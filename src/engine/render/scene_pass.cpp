// Executing a prepared frame: the shadow map, each camera's clear, sky, opaque and sorted
// transparent draws, the UI, and presenting to the window.
#include "engine/render/gl_renderer.h"
#include "engine/render/registry.h"

#include <chrono>

namespace bw::render {

// ---------------------------------------------------------------------------------------
// Executing the prepared frame
// ---------------------------------------------------------------------------------------

void GlRenderer::SetIdentityModel() {
    // Constant attributes: static batches and streamed geometry are already in world space.
    for (int i = 0; i < 4; ++i) {
        // Attributes 4 to 7 are the model matrix columns of the mesh and shadow vertex shaders, so
        // i = 2 writes (0,0,1,0) to location 6. These constants are context state, not VAO state,
        // and apply only where the bound VAO has those arrays disabled.
        float col[4] = {0, 0, 0, 0};
        col[i] = 1;
        glVertexAttrib4fv(GLuint(4 + i), col);
    }
    // The vertex shader multiplies the vertex colour by this tint, so white leaves it unchanged.
    glVertexAttrib4f(8, 1, 1, 1, 1);
}

// Draws a run of instances from the shared instance buffer, for both the shadow and the camera
// passes. Here first counts instances, not bytes. A mesh without GPU data or an empty run is
// skipped and not counted in the statistics.
void GlRenderer::DrawInstanced(const MeshPtr& mesh, size_t first, size_t count) {
    const GpuMesh* g = Mesh(mesh);
    if (!g || count == 0) return;
    // The VAO has to be bound first, because the pointer calls below are recorded in it together
    // with the current array buffer.
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // An instance is 80 bytes: four matrix columns, then the tint. The pointers are moved to the
    // first instance on each draw; for first = 3 the tint (i = 4) starts at 3 * 80 + 64 = 304.
    const GLsizei stride = 20 * sizeof(float);
    for (int i = 0; i < 5; ++i)
        glVertexAttribPointer(GLuint(4 + i), 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(first * stride + size_t(i) * 16));
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    Count(g->indexCount, GLsizei(count));
    stats_->instancedDraws++;
}

// Fills the shared shadow map from shadowItems_, setting the GL state it depends on itself. It
// must run after UploadStreams, since the instanced items read instanceVbo_, and before the
// cameras sample the map.
void GlRenderer::ExecuteShadow() {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor box, so both are set before the clear;
    // otherwise old depth could survive.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the light, more on steep slopes, so that lit surfaces
    // don't shadow themselves. It is switched off after the loop to keep the bias out of the
    // camera passes.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(shadow_.id);
    glUniformMatrix4fv(shadow_.U("u_viewProj"), 1, GL_FALSE, shadowViewProj_.m);
    for (const DrawItem& item : shadowItems_) {
        // Batches hold world-space vertices and need the identity model; the other items take
        // their matrices from the instance buffer.
        if (item.batch) {
            SetIdentityModel();
            glBindVertexArray(item.batch->gpu.vao);
            glDrawElements(GL_TRIANGLES, item.batch->gpu.indexCount, GL_UNSIGNED_INT, nullptr);
            Count(item.batch->gpu.indexCount);
        } else {
            DrawInstanced(item.mesh, item.first, item.count);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Sends what stays the same for a whole camera. Uniforms belong to the program object, so they
// outlast a switch to another program, and ApplyMaterial only has to add the values of each item.
void GlRenderer::BindMeshProgram(Camera& cam, const LightSetup& L, const Matrix4x4& viewProj) {
    const Environment& env = RenderSettings::Current();
    glUseProgram(mesh_.id);
    glUniformMatrix4fv(mesh_.U("u_viewProj"), 1, GL_FALSE, viewProj.m);
    glUniformMatrix4fv(mesh_.U("u_shadowMatrix"), 1, GL_FALSE, L.shadowMatrix.m);
    Vector3 eye = cam.transform().position();
    glUniform3f(mesh_.U("u_cameraPos"), eye.x, eye.y, eye.z);
    glUniform3f(mesh_.U("u_lightDir"), L.direction.x, L.direction.y, L.direction.z);
    glUniform3f(mesh_.U("u_lightColor"), L.color.r, L.color.g, L.color.b);
    glUniform3f(mesh_.U("u_ambientTop"), env.ambientColor.r, env.ambientColor.g, env.ambientColor.b);
    // Light from below mixes ambient and ground colour: ambient 1.0 and ground 0.4 in a channel
    // give 0.45 + 0.14 = 0.59.
    Color low = env.ambientColor * 0.45f + env.groundColor * 0.35f;
    glUniform3f(mesh_.U("u_ambientBottom"), low.r, low.g, low.b);
    glUniform1i(mesh_.U("u_pointCount"), L.pointCount);
    // All four slots are sent whatever the count, as the shader stops at u_pointCount. Passing the
    // first element's address relies on the arrays being tightly packed floats.
    glUniform4fv(mesh_.U("u_pointPosRange"), 4, &L.pointPosRange[0].x);
    glUniform3fv(mesh_.U("u_pointColor"), 4, &L.pointColor[0].x);
    // The third component is the fog switch, which the shader compares with 0.5.
    glUniform4f(mesh_.U("u_fog"), env.fogStart, env.fogEnd, env.fog ? 1.0f : 0.0f, 0);
    glUniform3f(mesh_.U("u_fogColor"), env.fogColor.r, env.fogColor.g, env.fogColor.b);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glActiveTexture(GL_TEXTURE0);
    // Kept for ApplyMaterial, which combines it with the flags of each item.
    shadowsOn_ = L.shadows;
}

// Sets blending and depth writes together, in both branches, so no item inherits the state of the
// one before.
void GlRenderer::SetBlend(const Material& m) {
    if (m.transparent) {
        glEnable(GL_BLEND);
        // Additive colour is scaled by its alpha and added, leaving the target's alpha alone.
        // Otherwise alpha accumulates as coverage: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
        if (m.additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent surfaces are still tested against depth but don't write it, so they can't
        // cut out others drawn after them.
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// Needs mesh_ to be the current program, because glUniform calls write to whichever program is in
// use.
void GlRenderer::ApplyMaterial(const Material& m, bool receiveShadows, const Color& color) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Texture(m.texture));
    glUniform4f(mesh_.U("u_color"), color.r, color.g, color.b, color.a);
    glUniform1i(mesh_.U("u_lit"), m.lit ? 1 : 0);
    glUniform1i(mesh_.U("u_additive"), m.transparent && m.additive ? 1 : 0);
    // Shadows are sampled only if the camera has a map, the renderer receives shadows and the
    // material is lit.
    glUniform1i(mesh_.U("u_shadowOn"), shadowsOn_ && receiveShadows && m.lit ? 1 : 0);
    glUniform4f(mesh_.U("u_uvTransform"), m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
    SetBlend(m);
}

void GlRenderer::DrawSky(Camera& cam, const LightSetup& L) {
    const Environment& env = RenderSettings::Current();
    // The view ray through each pixel: forward plus the viewport's half extents at unit depth.
    float tanHalf = Mathf::Tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad);
    // With a field of view of 90 degrees and an aspect of 1.6, tanHalf is 1, so right has length
    // 1.6 and up length 1. The shader scales them by -1 to 1 across the viewport and adds forward.
    Vector3 f = cam.transform().forward(), r = cam.transform().right() * (tanHalf * cam.aspect()),
            u = cam.transform().up() * tanHalf;
    glUseProgram(sky_.id);
    glUniform3f(sky_.U("u_forward"), f.x, f.y, f.z);
    glUniform3f(sky_.U("u_right"), r.x, r.y, r.z);
    glUniform3f(sky_.U("u_up"), u.x, u.y, u.z);
    glUniform3f(sky_.U("u_top"), env.skyTopColor.r, env.skyTopColor.g, env.skyTopColor.b);
    glUniform3f(sky_.U("u_horizon"), env.skyHorizonColor.r, env.skyHorizonColor.g, env.skyHorizonColor.b);
    glUniform3f(sky_.U("u_ground"), env.groundColor.r, env.groundColor.g, env.groundColor.b);
    // The light direction points the way the light travels, so the sun lies the opposite way.
    Vector3 sun = -L.direction;
    glUniform3f(sky_.U("u_sunDir"), sun.x, sun.y, sun.z);
    glUniform3f(sky_.U("u_sunColor"), L.color.r, L.color.g, L.color.b);
    // The sky neither tests nor writes depth: it covers the viewport and leaves the cleared depth
    // for the meshes that follow.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The vertex shader builds its three corners from gl_VertexID, so no vertex attributes are
    // needed.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    Count(3);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

// Draws one prepared item. It expects mesh_ to be in use and culling to be on, and each case
// leaves both that way for the next item.
void GlRenderer::Execute(const DrawItem& item, const CameraList& list) {
    Camera& cam = *list.camera;
    switch (item.kind) {
        case DrawItem::Kind::Static:
            ApplyMaterial(item.look, item.receiveShadows, item.color);
            SetIdentityModel();
            glBindVertexArray(item.batch->gpu.vao);
            glDrawElements(GL_TRIANGLES, item.batch->gpu.indexCount, GL_UNSIGNED_INT, nullptr);
            Count(item.batch->gpu.indexCount);
            stats_->staticBatches++;
            break;
        case DrawItem::Kind::Instanced:
            // The colour rides with each instance.
            ApplyMaterial(item.look, item.receiveShadows, Color::white());
            DrawInstanced(item.mesh, item.first, item.count);
            break;
        case DrawItem::Kind::Trail:
            ApplyMaterial(item.look, false, item.color);
            SetIdentityModel();
            // Trails are drawn from both sides, so culling is off for this draw only.
            glDisable(GL_CULL_FACE);
            glBindVertexArray(streamVao_);
            // The offset is in bytes while item.first counts indices: first = 6 becomes 24.
            glDrawElements(GL_TRIANGLES, GLsizei(item.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(item.first * sizeof(uint32_t)));
            Count(GLsizei(item.count));
            glEnable(GL_CULL_FACE);
            break;
        case DrawItem::Kind::Particles: {
            const Environment& env = RenderSettings::Current();
            Vector3 right = cam.transform().right(), up = cam.transform().up(), eye = cam.transform().position();
            // Particles use their own program, so the camera and fog values sent by
            // BindMeshProgram don't reach it and are sent here.
            glUseProgram(particles_.id);
            glUniformMatrix4fv(particles_.U("u_viewProj"), 1, GL_FALSE, list.viewProj.m);
            glUniform3f(particles_.U("u_right"), right.x, right.y, right.z);
            glUniform3f(particles_.U("u_up"), up.x, up.y, up.z);
            glUniform3f(particles_.U("u_cameraPos"), eye.x, eye.y, eye.z);
            glUniform4f(particles_.U("u_color"), item.color.r, item.color.g, item.color.b, item.color.a);
            glUniform1i(particles_.U("u_additive"), item.look.additive ? 1 : 0);
            glUniform4f(particles_.U("u_fog"), env.fogStart, env.fogEnd, env.fog ? 1.0f : 0.0f, 0);
            glUniform3f(particles_.U("u_fogColor"), env.fogColor.r, env.fogColor.g, env.fogColor.b);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, Texture(item.look.texture));
            // The copy forces the transparent path, so particles blend and skip depth writes
            // whatever the material says; its additive flag still picks the blend function.
            Material blend = item.look;
            blend.transparent = true;
            SetBlend(blend);
            glBindVertexArray(quadVao_);
            glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
            // A particle is 8 floats: centre, size, colour. For first = 10 the base is 320, with
            // the size at 332 and the colour at 336.
            const GLsizei stride = 8 * sizeof(float);
            size_t base = item.first * stride;
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base));
            glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 3 * sizeof(float)));
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 4 * sizeof(float)));
            glDisable(GL_CULL_FACE);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(item.count));
            glEnable(GL_CULL_FACE);
            // Counted as the six vertices of two triangles, though the strip submits four.
            Count(6, GLsizei(item.count));
            stats_->instancedDraws++;
            // Later items set mesh uniforms without choosing a program, so mesh_ is made current
            // again.
            glUseProgram(mesh_.id);
            break;
        }
    }
}

// Draws one camera's list into its rectangle of the shared target, so cameras later in the order
// paint over earlier ones where they overlap.
void GlRenderer::ExecuteCamera(const CameraList& list) {
    Camera& cam = *list.camera;
    Rect pr = cam.pixelRect();
    // Adding 0.5 before truncation rounds to the nearest pixel, so 99.6 becomes 100.
    GLint x = GLint(pr.x + 0.5f), y = GLint(pr.y + 0.5f);
    GLsizei w = GLsizei(pr.width + 0.5f), h = GLsizei(pr.height + 0.5f);
    if (w <= 0 || h <= 0) return;
    stats_->cameras++;
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    // glClear ignores the viewport but obeys the scissor box, which keeps a camera's clear inside
    // its own rectangle.
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            // Colour needs no clear here, as the sky overwrites every pixel of the viewport.
            glClear(GL_DEPTH_BUFFER_BIT);
            DrawSky(cam, list.lights);
            break;
        case CameraClearFlags::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // Comes after the clear step because DrawSky switches to another program.
    BindMeshProgram(cam, list.lights, list.viewProj);
    // Opaque items go first so that their depth hides the transparent ones behind them.
    for (const DrawItem& item : list.opaque) Execute(item, list);
    for (const DrawItem& item : list.transparent) Execute(item, list);
    // The last transparent item may leave depth writes off and blending on.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

// ---------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------

void GlRenderer::RenderFrame(const UiDrawList* ui, RenderStats& stats) {
    // The drawing methods count through this pointer, so it is set before anything is drawn.
    stats_ = &stats;
    EvictExpired();
    int w = Screen::width(), h = Screen::height();
    if (w <= 0 || h <= 0) return;
    RebuildStaticIfNeeded();

    // Prepare everything on the CPU first.
    auto prepareStart = std::chrono::steady_clock::now();
    // Cleared once per frame rather than per camera, since all the lists share these streams and
    // refer to them by offset.
    instances_.clear();
    particleData_.clear();
    streamVertices_.clear();
    streamIndices_.clear();
    shadowItems_.clear();
    std::vector<Camera*> cams = Camera::allCameras();
    // One shadow map per frame, fitted to the main camera (else the first one drawn).
    Camera* shadowCam = Camera::main();
    if (!shadowCam && !cams.empty()) shadowCam = cams.front();
    bool shadowReady = false;
    Matrix4x4 shadowMatrix = Matrix4x4::identity();
    if (shadowCam) {
        // The shadow is fitted before the camera lists are built, as each of them needs the
        // finished matrix.
        LightSetup L = SetUpLights(*shadowCam);
        if (L.shadows) {
            FitShadow(*shadowCam, L);
            PrepareShadow(L);
            shadowMatrix = L.shadowMatrix;
            shadowReady = true;
        }
    }
    std::vector<CameraList> lists;
    lists.reserve(cams.size());
    for (Camera* cam : cams) {
        LightSetup L = SetUpLights(*cam);
        // Each camera has its own light setup but takes the shared matrix, and uses shadows only
        // if a map is drawn this frame.
        L.shadows = L.shadows && shadowReady;
        L.shadowMatrix = shadowMatrix;
        lists.push_back(PrepareCamera(*cam, L));
    }

    stats.prepareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prepareStart).count();

    // Then upload the streams once and draw.
    EnsureTarget(w, h);
    UploadStreams();
    if (shadowReady) ExecuteShadow();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    // The whole target is cleared to black, so areas that no camera covers don't keep the previous
    // frame.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const CameraList& list : lists) ExecuteCamera(list);
    if (ui) DrawUi(*ui);

    // Present: copy to the window's frame buffer (the caller swaps).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination have the same size, so nearest filtering copies pixel for pixel.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frameDrawn_ = true;
    stats.gpuMeshes = int(meshes_.size());
}

}  // namespace bw::render
