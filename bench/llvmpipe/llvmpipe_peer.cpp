// Mesa's llvmpipe as a benchmark peer, through OSMesa (no display): draws one workload of
// bench/workloads.h as textured, bilinear, blended quads with the fixed-function pipeline
// (modulate by the vertex colour, source alpha over, wrap addressing), each frame cleared
// and finished, and prints the fastest of five repetitions' mean frame time in
// milliseconds. A process of its own, because llvmpipe takes its thread count from
// LP_NUM_THREADS once per process.
//   llvmpipe_peer showcase WIDTH HEIGHT | llvmpipe_peer sprites
#include <GL/osmesa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/workloads.h"

namespace {

struct Vertex {
    float x, y, u, v;
    uint8_t rgba[4];
};

GLuint texture(int w, int h, const std::vector<uint32_t>& px) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    return t;
}

// Two triangles of a placed quad; pixel centres lie on the half pixel in GL.
void add_quad(std::vector<Vertex>& out, const workloads::Placement& p, uint32_t argb) {
    const workloads::Corners c = workloads::quad_corners(p);
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    for (int i : {0, 1, 2, 3, 2, 1}) {
        Vertex vx{c.x[i], c.y[i], u[i], v[i], {}};
        std::memcpy(vx.rgba, rgba, 4);
        out.push_back(vx);
    }
}

void draw(const std::vector<Vertex>& v, GLuint tex) {
    if (tex != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v[0].rgba);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
}

// One frame's draws: a texture and its quads, in order.
struct Pass {
    GLuint texture;
    std::vector<Vertex> quads;
};

std::vector<Pass> showcase(int w, int h) {
    const workloads::Showcase s = workloads::showcase_layout(w, h);
    std::vector<Pass> passes(3);
    passes[0].texture = texture(1024, 1024, workloads::picture_pixels(1024, 1024));
    add_quad(passes[0].quads, s.picture, 0xFFFFFFFF);
    passes[1].texture = texture(1024, 1024, workloads::material_pixels(1024, 1024, false));
    add_quad(passes[1].quads, s.material, 0xFFFFFFFF);
    passes[2].texture = 0;
    for (const workloads::PlainQuad& q : workloads::showcase_plain_quads(s, w, h))
        add_quad(passes[2].quads, q.place, q.color);
    return passes;
}

std::vector<Pass> sprites() {
    const int side = workloads::SPRITE_SIDE;
    std::vector<Pass> passes(1);
    passes[0].texture = texture(side, side, workloads::disc_pixels(false));
    for (const workloads::Sprite& sp : workloads::sprite_layout())
        add_quad(passes[0].quads, {sp.x, sp.y, static_cast<double>(side), static_cast<double>(side), sp.angle},
                 0xFFFFFFFF);
    return passes;
}

void frame(const std::vector<Pass>& passes) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Pass& p : passes) draw(p.quads, p.texture);
    glFinish();
}

double frame_ms(const std::vector<Pass>& passes, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame(passes);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const bool is_showcase = argc == 4 && std::strcmp(argv[1], "showcase") == 0;
    if (!is_showcase && !(argc == 2 && std::strcmp(argv[1], "sprites") == 0)) {
        std::fprintf(stderr, "usage: llvmpipe_peer showcase WIDTH HEIGHT | llvmpipe_peer sprites\n");
        return 2;
    }
    const int w = is_showcase ? std::atoi(argv[2]) : 800, h = is_showcase ? std::atoi(argv[3]) : 600;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return 2;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
    std::vector<uint32_t> target(static_cast<size_t>(w) * h);
    if (context == nullptr || !OSMesaMakeCurrent(context, target.data(), GL_UNSIGNED_BYTE, w, h)) {
        std::fprintf(stderr, "llvmpipe_peer: no OSMesa context\n");
        return 1;
    }
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const std::vector<Pass> passes = is_showcase ? showcase(w, h) : sprites();

    // Warm up, then repetitions of at least 100 ms.
    const double first = frame_ms(passes, 3);
    const int frames = std::max(3, static_cast<int>(100 / std::max(first, 0.01)));
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) best = std::min(best, frame_ms(passes, frames));
    std::printf("%.4f\n", best);
    OSMesaDestroyContext(context);
    return 0;
}
