/*
 * Holds the shader pairs for meshes, shadow depth, sky, particles and UI as string constants. In
 * each pair the vertex shader places the geometry and the fragment shader colours it, except for
 * the shadow pair, which yields depth alone. The layout locations are a contract with the
 * attribute pointers set on the C++ side, and the uniform names with the lookups there, so both
 * sides have to change together. Mesh and shadow shaders agree on locations 0 and 4 to 7, which
 * lets one vertex array serve both passes. Each literal starts directly with its #version line,
 * because GLSL ES accepts nothing before it.
 */
#pragma once
// GLSL ES 3.00 sources of the renderer's programs.

namespace bw::render::shaders {

// Meshes: static batches (world-space vertices, constant identity model) and instanced
// repeats (a model matrix and a tint per instance) share this program.
inline constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_m0;
layout(location = 5) in vec4 a_m1;
layout(location = 6) in vec4 a_m2;
layout(location = 7) in vec4 a_m3;
layout(location = 8) in vec4 a_tint;
uniform mat4 u_viewProj;
uniform mat4 u_shadowMatrix;
uniform vec4 u_uvTransform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shadow;
void main() {
    mat4 model = mat4(a_m0, a_m1, a_m2, a_m3);
    vec4 world = model * vec4(a_pos, 1.0);
    vec3 c0 = model[0].xyz, c1 = model[1].xyz, c2 = model[2].xyz;
    // Inverse transpose of R*S is R*S^-1 = M*S^-2: exact for any scale without inverse().
    vec3 invSq = 1.0 / max(vec3(dot(c0, c0), dot(c1, c1), dot(c2, c2)), vec3(1e-8));
    v_normal = mat3(c0, c1, c2) * (a_normal * invSq);
    v_world = world.xyz;
    v_uv = a_uv * u_uvTransform.xy + u_uvTransform.zw;
    v_color = a_color * a_tint;
    v_shadow = u_shadowMatrix * world;
    gl_Position = u_viewProj * world;
}
)";

// Ambient light blends from bottom to top by the normal's height, half and half for a vertical
// wall. Shadows are looked up only on surfaces facing the light, averaging four taps; points
// outside the map count as lit. Point lights fade with the square of the remaining range: at
// distance 5 of range 10 the factor is 0.5 * 0.5 = 0.25. The specular term is added after the
// surface colour is multiplied in, so highlights keep the light's colour. Additive surfaces fade
// to black in fog, since adding the fog colour would brighten what lies behind.
inline constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shadow;
uniform sampler2D u_tex;
uniform sampler2DShadow u_shadowMap;
uniform vec4 u_color;
uniform int u_lit;
uniform int u_shadowOn;
uniform int u_additive;
uniform vec3 u_cameraPos;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambientTop;
uniform vec3 u_ambientBottom;
uniform int u_pointCount;
uniform vec4 u_pointPosRange[4];
uniform vec3 u_pointColor[4];
uniform vec4 u_fog;
uniform vec3 u_fogColor;
out vec4 o_color;

float ShadowFactor() {
    vec3 p = v_shadow.xyz / v_shadow.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    vec2 texel = 1.0 / vec2(textureSize(u_shadowMap, 0));
    float s = 0.0;
    s += texture(u_shadowMap, vec3(p.xy + vec2(-0.5, -0.5) * texel, p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(0.5, -0.5) * texel, p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(-0.5, 0.5) * texel, p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(0.5, 0.5) * texel, p.z));
    return s * 0.25;
}

void main() {
    vec4 base = texture(u_tex, v_uv) * u_color * v_color;
    vec3 rgb = base.rgb;
    if (u_lit == 1) {
        vec3 n = normalize(v_normal);
        vec3 toLight = -u_lightDir;
        float ndl = max(dot(n, toLight), 0.0);
        float shadow = (u_shadowOn == 1 && ndl > 0.0) ? ShadowFactor() : 1.0;
        vec3 light = mix(u_ambientBottom, u_ambientTop, n.y * 0.5 + 0.5) + u_lightColor * (ndl * shadow);
        vec3 view = normalize(u_cameraPos - v_world);
        float specular = pow(max(dot(n, normalize(toLight + view)), 0.0), 32.0) * 0.12 * ndl * shadow;
        for (int i = 0; i < 4; ++i) {
            if (i >= u_pointCount) break;
            vec3 d = u_pointPosRange[i].xyz - v_world;
            float dist = length(d);
            float att = clamp(1.0 - dist / u_pointPosRange[i].w, 0.0, 1.0);
            light += u_pointColor[i] * (att * att * max(dot(n, d / max(dist, 1e-4)), 0.0));
        }
        rgb = rgb * light + u_lightColor * specular;
    }
    if (u_fog.z > 0.5) {
        float dist = length(v_world - u_cameraPos);
        float f = clamp((dist - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
        rgb = u_additive == 1 ? rgb * (1.0 - f) : mix(rgb, u_fogColor, f);
    }
    o_color = vec4(rgb, base.a);
}
)";

// Reads only the position and the model matrix, at the same locations as the mesh shader. The
// skipped locations 1 to 3 and 8 may stay enabled in the vertex array without effect. The matrix
// maps straight to the light's clip space.
inline constexpr const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 4) in vec4 a_m0;
layout(location = 5) in vec4 a_m1;
layout(location = 6) in vec4 a_m2;
layout(location = 7) in vec4 a_m3;
uniform mat4 u_viewProj;
void main() { gl_Position = u_viewProj * (mat4(a_m0, a_m1, a_m2, a_m3) * vec4(a_pos, 1.0)); }
)";

// The body is empty because depth is written by the rasteriser without any shader output.
inline constexpr const char* kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// The sky: one triangle over the viewport, a gradient by the view ray's height and a sun glow.
inline constexpr const char* kSkyVertex = R"(#version 300 es
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    v_ndc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The ray is normalised per pixel, since interpolation across the triangle changes its length.
// Below the horizon the ground colour is complete at y = -0.25, where -y * 4 reaches 1. The sun is
// a narrow core plus a wide glow: at a cosine of 0.99 the 400th power has dropped to about 0.02,
// while the 12th is still about 0.89.
inline constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform vec3 u_forward;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
out vec4 o_color;
void main() {
    vec3 dir = normalize(u_forward + u_right * v_ndc.x + u_up * v_ndc.y);
    float y = dir.y;
    vec3 c = y >= 0.0 ? mix(u_horizon, u_top, pow(y, 0.6)) : mix(u_horizon, u_ground, pow(min(-y * 4.0, 1.0), 0.7));
    float sun = max(dot(dir, u_sunDir), 0.0);
    c += u_sunColor * (pow(sun, 400.0) * 0.8 + pow(sun, 12.0) * 0.15);
    o_color = vec4(c, 1.0);
}
)";

// Particles: a unit quad per particle, instanced, facing the camera.
inline constexpr const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec3 a_center;
layout(location = 2) in float a_size;
layout(location = 3) in vec4 a_color;
uniform mat4 u_viewProj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
void main() {
    vec3 world = a_center + (u_right * a_corner.x + u_up * a_corner.y) * (a_size * 0.5);
    v_uv = a_corner * 0.5 + 0.5;
    v_color = a_color;
    v_world = world;
    gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

// Particles are unlit: texture, particle colour and material colour are simply multiplied. Fog
// follows the mesh shader so both fade alike. With fog from 50 to 150, a distance of 100 gives f =
// 0.5, which halves an additive particle and mixes another halfway to the fog colour. The floor of
// 1e-3 avoids dividing by zero when start and end are equal.
inline constexpr const char* kParticleFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_world;
uniform sampler2D u_tex;
uniform vec4 u_color;
uniform int u_additive;
uniform vec3 u_cameraPos;
uniform vec4 u_fog;
uniform vec3 u_fogColor;
out vec4 o_color;
void main() {
    vec4 c = texture(u_tex, v_uv) * v_color * u_color;
    if (u_fog.z > 0.5) {
        float f = clamp((length(v_world - u_cameraPos) - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
        c.rgb = u_additive == 1 ? c.rgb * (1.0 - f) : mix(c.rgb, u_fogColor, f);
    }
    o_color = c;
}
)";

// The UI: pixel-space triangles, origin bottom-left.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha goes out as the plain product of texture and vertex alpha, not multiplied into the colour,
// so blending has to apply it.
inline constexpr const char* kUiFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = texture(u_tex, v_uv) * v_color; }
)";

}  // namespace bw::render::shaders
