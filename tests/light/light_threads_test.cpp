// The software renderer's lit frame drawn on one thread and on several, with the AVX2
// kernels and with the baseline ones: every form must write the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "light_test_util.h"
#include "platform/render/camera.h"
#include "platform/render/internal/soft_kernels.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

using namespace bw;
using namespace bw::test;

namespace {

struct Avx2Guard {
  ~Avx2Guard() { soft::AllowAvx2(true); }
};

// Some ambient light, so what is drawn outside the lights' reach shows in the frame too.
struct AmbientGuard {
  LightMapSettings saved;
  Scene& s;
  explicit AmbientGuard(Scene& sc) : saved(LightMap2D::SettingsOf(sc)), s(sc) {
    LightMap2D::SettingsOf(sc).ambient = {0.35f, 0.3f, 0.4f, 1};
  }
  ~AmbientGuard() { LightMap2D::SettingsOf(s) = saved; }
};

// An odd-sized frame (the kernels' tails and a last band of a few rows), lights with and
// without glow and shadows, a backdrop of strips, a see-through polygon and sprites.
struct LitStage {
  Scene s;
  Renderer* r = nullptr;
  LitStage(int w, int h) {
    AddWallLayer(s);
    Build b(s);
    LitCamera(b);
    for (int i = 0; i < 7; ++i) {
      auto* m = b.Obj("Strip", {-6.0f + 2 * i, 0, 5})->AddComponent<MeshRenderer>();
      m->size = {2, 8, 1};
      m->color = {0.2f + 0.1f * i, 0.7f - 0.08f * i, 0.4f, 1};
      m->sortingOrder = -10;
    }
    // A see-through polygon and a glow stretched past the frame's edges: large enough to be
    // drawn by bands of rows on several threads.
    auto* poly = b.Obj("Hill", {0, 0, 2})->AddComponent<MeshRenderer>();
    poly->shape = MeshShape::Polygon;
    poly->polygon = {{-7, -3}, {6, -3.5f}, {4, 2.5f}, {0, 1}, {-5, 3}};
    poly->color = {0.5f, 0.6f, 0.3f, 0.6f};
    poly->sortingOrder = -5;
    auto* haze = b.Obj("Haze", {0.3f, 0.2f, 1})->AddComponent<SpriteRenderer>();
    haze->sprite = "Glow";
    haze->transform().SetLocalScale({14, 9, 1});
    haze->color = {0.9f, 0.7f, 1, 0.5f};
    haze->sortingOrder = -4;
    auto* spr = b.Obj("Ball", {1, 0.5f, 0})->AddComponent<SpriteRenderer>();
    spr->sprite = "SoftCircle";
    spr->color = {1, 0.8f, 0.6f, 0.7f};
    GameObject* wall = b.Obj("Wall", {0.5f, -0.5f, 0});
    wall->SetLayer(kWallLayer);
    wall->AddComponent<BoxCollider2D>()->size = {0.3f, 2};
    LayerMask walls(s.LayerMask({"PlayerWall"}));
    PointLight(b, "Heart", {-2, -0.5f}, 6, 1.2f, walls, {1, 0.9f, 0.75f, 1})->glow = 0.4f;
    PointLight(b, "Cold", {3, 1.2f}, 3.5f, 0.8f, LayerMask(), {0.4f, 0.6f, 1, 1});
    PointLight(b, "Ember", {-4.5f, 2}, 2, 1.5f, walls, {1, 0.4f, 0.1f, 1})->glow = 1;
    b.Done();
    r = &Renderer::CreateSoftware(s, w, h);
    LightMap2D::InstallInto(s);
    s.RunFrame(1.0f / 60.0f);
  }
  std::vector<uint32_t> Draw(int threads, bool avx2) {
    soft::AllowAvx2(avx2);
    r->SetWorkerThreads(threads);
    r->RenderFrame();
    std::vector<uint32_t> px;
    EXPECT_TRUE(r->ReadPixels(px));
    return px;
  }
};

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace

TEST(LightThreads, EveryThreadCountAndKernelFormWritesTheSameFrame) {
  Avx2Guard guard;
  for (auto [w, h] : {std::pair{333, 187}, std::pair{1001, 563}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    LitStage st(w, h);
    AmbientGuard ambient(st.s);
    const std::vector<uint32_t> ref = st.Draw(1, false);
    // The lights show: the frame is not one colour, and glow brightens some pixels.
    size_t distinct = Differing(ref, std::vector<uint32_t>(ref.size(), ref[0]));
    EXPECT_GT(distinct, ref.size() / 2);
    const struct {
      int threads;
      bool avx2;
    } forms[] = {{1, true}, {3, false}, {4, true}, {8, true}};
    for (const auto& f : forms) {
      SCOPED_TRACE("threads " + std::to_string(f.threads) + (f.avx2 ? " avx2" : " baseline"));
      EXPECT_EQ(Differing(st.Draw(f.threads, f.avx2), ref), 0u);
    }
  }
}

// The AVX2 composite against the baseline over rows of every width up to two vectors and
// a long one; the other kernels also against their plain per-pixel form.
TEST(LightThreads, RowKernelsMatchTheBaselineAndTheirPerPixelForm) {
  Avx2Guard guard;
  std::mt19937 rng(5);
  const int w = 203;
  {
    std::vector<uint16_t> A(w * 4 + 8), B(w * 4 + 8), GA(w * 4 + 8), GB(w * 4 + 8);
    for (auto* v : {&A, &B, &GA, &GB})
      for (auto& x : *v) x = static_cast<uint16_t>(rng() % 32641);
    std::vector<uint32_t> frame(w);
    for (auto& p : frame) p = rng();
    for (int width : {1, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 17, w})
      for (uint32_t ty : {0u, 1u, 96u, 255u})
        for (bool withGlow : {false, true}) {
          std::vector<uint32_t> rows[2] = {frame, frame};
          for (int k = 0; k < 2; ++k) {
            soft::AllowAvx2(k == 1);
            soft::ApplyLightRow(rows[k].data(), width, A.data(), B.data(), withGlow ? GA.data() : nullptr,
                                withGlow ? GB.data() : nullptr, ty);
          }
          EXPECT_EQ(rows[0], rows[1]) << "width " << width << " ty " << ty << (withGlow ? " with glow" : "");
          EXPECT_NE(rows[0], frame);
        }
  }
  for (bool avx2 : {false, true}) {
    SCOPED_TRACE(avx2 ? "avx2" : "baseline");
    soft::AllowAvx2(avx2);
    // The stretch of a map row to the screen's width, against the weights by hand.
    const int lw = 53;
    std::vector<uint32_t> map(lw + 1 + 8);
    for (auto& p : map) p = rng();
    map[lw] = map[lw - 1];
    for (int div : {1, 3, 4}) {
      soft::LightAxis ax;
      ax.Build(w, lw, div);
      std::vector<uint16_t> out(w * 4 + 8);
      soft::StretchLightRow(map.data(), ax, 32640, out.data());
      for (int x = 0; x < w; ++x) {
        const uint32_t a = map[ax.x0[x]], b = map[ax.x0[x] + 1], t = ax.wt[x];
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(out[x * 4 + c], (((a >> (8 * c)) & 255) * (256 - t) + ((b >> (8 * c)) & 255) * t) >> 1)
              << "div " << div << " column " << x << " lane " << c;
        ASSERT_EQ(out[x * 4 + 3], 32640);
      }
    }
    // A light's run and the packing of the planes.
    std::vector<float> lut(1025);
    for (int i = 0; i < 1024; ++i) lut[i] = 1.0f - i / 1024.0f;
    lut[1024] = 0;
    const soft::LightSpan span{lut.data(), 1024, 97.3f, 0.031f, 0.2f, 0.9f, 0.8f, 0.6f, 0.4f, 0.1f, 0.2f, 0.3f};
    std::vector<float> planes[6], each[6];
    for (int k = 0; k < 6; ++k) {
      planes[k].resize(w);
      for (auto& v : planes[k]) v = static_cast<float>(rng() % 1000) / 700.0f;
      each[k] = planes[k];
    }
    const std::vector<float> before = planes[0];
    soft::AddLightSpan(span, 3, w - 2, planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                       planes[4].data(), planes[5].data());
    for (int x = 3; x < w - 2; ++x)
      soft::AddLightSpan(span, x, x + 1, each[0].data(), each[1].data(), each[2].data(), each[3].data(),
                         each[4].data(), each[5].data());
    for (int k = 0; k < 6; ++k) EXPECT_EQ(planes[k], each[k]) << "plane " << k;
    // Light lands within its reach (about 30 columns each side of 97.3) and nowhere else.
    int lit = 0;
    for (int x = 0; x < w; ++x) lit += planes[0][x] != before[x];
    EXPECT_GE(lit, 55);
    EXPECT_LE(lit, 63);
    std::vector<uint32_t> packed(w), packedEach(w);
    soft::PackLight(planes[0].data(), planes[1].data(), planes[2].data(), 1.2f, w, packed.data());
    for (int x = 0; x < w; ++x)
      soft::PackLight(planes[0].data() + x, planes[1].data() + x, planes[2].data() + x, 1.2f, 1, packedEach.data() + x);
    EXPECT_EQ(packed, packedEach);
  }
}
