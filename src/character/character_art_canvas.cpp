/*
 * Turns a Pose into pixels by filling signed-distance shapes onto a canvas, back to front, and
 * making a sprite of the result. FigureSprite defers the work to DrawFigure, which sets up the
 * canvas and the figure's placement and passes them to a painter for each body part or effect. The
 * painters all end in Canvas::Fill, which takes a distance function, a box around the shape and a
 * shading function. Body parts follow the pose's squash, lean and shift, while effects are filled
 * in frame space. Later fills blend over earlier ones, so call order is depth order.
 */
#include "character/character_art_canvas.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "character/character_art.h"
#include "platform/render/pixel_canvas.h"
#include "platform/render/render_sprite.h"

namespace bw::character_art {

namespace {

constexpr float kPpu = CharacterArt::kPixelsPerUnit;
constexpr int kW = CharacterArt::kFrameWidth, kH = CharacterArt::kFrameHeight, kFeet = CharacterArt::kFeetRow;

// ------------------------------------------------------------------ shapes

float Smoothstep(float a, float b, float v) {
  // The clamp holds the result at 0 below a and at 1 above b, and the midpoint gives 0.25 * (3 -
  // 1) = 0.5. The two bounds must differ, since their difference is the divisor.
  float t = mathf::Clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}
Vec2 Rotate(Vec2 v, float deg) {
  // Positive angles turn counter-clockwise, because y points up in these units.
  float r = deg * kDeg2Rad, c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
float Circle(Vec2 p, Vec2 c, float r) { return (p - c).Magnitude() - r; }
// Close enough to the true distance for shading and a one-pixel rim.
float Ellipse(Vec2 p, Vec2 c, Vec2 r, float deg = 0) {
  // Turning the point back by the ellipse's angle lets the rest work with axis-aligned radii.
  Vec2 q = deg != 0 ? Rotate(p - c, -deg) : p - c;
  float k0 = Vec2(q.x / r.x, q.y / r.y).Magnitude();
  float k1 = Vec2(q.x / (r.x * r.x), q.y / (r.y * r.y)).Magnitude();
  // At the centre k1 is 0 and the division below would fail, so the depth to the nearest edge is
  // returned instead.
  if (k1 < 1e-6f) return -std::min(r.x, r.y);
  // For equal radii this is exact: k0 is |p|/r and k1 is |p|/r², which leaves |p| - r.
  return k0 * (k0 - 1) / k1;
}
float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float len = Vec2::Dot(ba, ba);
  // h is how far along a to b the nearest point lies, clamped to the ends. A segment of no length
  // uses a itself and so becomes a circle instead of dividing by zero.
  float h = len > 0 ? mathf::Clamp01(Vec2::Dot(pa, ba) / len) : 0.0f;
  return (pa - ba * h).Magnitude() - r;
}
// A minimum with a rounded join. Distances that differ by k or more give the plain minimum, while
// equal ones give a value k/4 lower, which fills the crease between two shapes. k must be above 0.
float SMin(float a, float b, float k) {
  float h = std::max(k - std::fabs(a - b), 0.0f) / k;
  return std::min(a, b) - h * h * k * 0.25f;
}
// A heart whose bottom tip is at the origin, about 1 unit across and tall.
float HeartShape(Vec2 p) {
  // Mirrors the left half onto the right, so only one half needs solving.
  p.x = std::fabs(p.x);
  auto dot2 = [](Vec2 v) { return Vec2::Dot(v, v); };
  // Above the line x + y = 1 the outline is a round lobe centred at (0.25, 0.75).
  if (p.y + p.x > 1.0f) return std::sqrt(dot2(p - Vec2(0.25f, 0.75f))) - 0.35355339f;
  float m = std::max(p.x + p.y, 0.0f) * 0.5f;
  // Below that line the nearest outline point is either the notch at (0, 1) or a point on the
  // straight edge x = y, and the side of that edge sets the sign. For (0, 0.5) m is 0.25, the edge
  // is nearer than the notch, and the result is about -0.354, inside.
  return std::sqrt(std::min(dot2(p - Vec2(0, 1)), dot2(p - Vec2(m, m)))) * (p.x - p.y > 0 ? 1.0f : -1.0f);
}

// Two corners in the same units as the shape; Fill visits only pixels near the box, so a box that
// is too small clips its shape.
struct Box {
  Vec2 lo, hi;
};
Box Around(Vec2 c, float r) { return {c - Vec2(r, r), c + Vec2(r, r)}; }
Box Around(Vec2 a, Vec2 b, float r) {
  return {{std::min(a.x, b.x) - r, std::min(a.y, b.y) - r}, {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r}};
}

// The figure's placement on the frame: squash and stretch about `pivot`, turned by `deg`
// (counter-clockwise) about `turn`, then shifted.
struct Xform {
  float sx = 1, sy = 1, c = 1, s = 0;
  Vec2 pivot, turn, shift;
  Xform() = default;
  Xform(float sx_, float sy_, float deg, Vec2 pivot_, Vec2 turn_, Vec2 shift_)
      : sx(sx_), sy(sy_), pivot(pivot_), turn(turn_), shift(shift_) {
    c = std::cos(deg * kDeg2Rad);
    s = std::sin(deg * kDeg2Rad);
  }
  Vec2 Fwd(Vec2 p) const {
    // The stretch comes before the turn, so it acts along the figure's own axes and not the
    // frame's.
    Vec2 q = pivot + Vec2((p.x - pivot.x) * sx, (p.y - pivot.y) * sy) - turn;
    return turn + shift + Vec2(q.x * c - q.y * s, q.x * s + q.y * c);
  }
  Vec2 Inv(Vec2 w) const {
    // Undoes Fwd's steps in reverse order: shift, turn, then stretch. It divides by sx and sy, so
    // neither may be 0.
    Vec2 q = w - shift - turn;
    Vec2 r = turn + Vec2(q.x * c + q.y * s, -q.x * s + q.y * c) - pivot;
    return pivot + Vec2(r.x / sx, r.y / sy);
  }
  // The geometric mean of both scales, used for edge smoothing. A squash of 1.2 by 0.8 gives 64 *
  // sqrt(0.96), about 62.7 pixels.
  float PixelsPerLocalUnit() const { return kPpu * std::sqrt(sx * sy); }
  // The fewest pixels a local unit may cover, in any direction.
  float MinPixelsPerLocalUnit() const { return kPpu * std::min(sx, sy); }
};

// The frame being painted: frame units (feet at the origin) mapped onto its pixels.
struct Canvas {
  PixelCanvas px{kW, kH};

  // Frame position (units, feet at the origin) of a pixel's centre.
  static Vec2 At(int i, int j) { return {(i + 0.5f - kW * 0.5f) / kPpu, (kH - kFeet - (j + 0.5f)) / kPpu}; }
  // Col and Row are the inverse of At. Column x = 0 maps to 55.5, midway between pixels 55 and 56,
  // because indices refer to pixel centres.
  static float Col(float x) { return x * kPpu + kW * 0.5f - 0.5f; }
  // Rows count downward while y points up, so y is subtracted; y = 0 maps to 157.5.
  static float Row(float y) { return kH - kFeet - y * kPpu - 0.5f; }

  // Fills the shape `sdf` (negative inside, local units) found within `box`, coloured by
  // `shade(p, d)`, anti-aliased over one pixel.
  template <class Sdf, class Shade>
  void Fill(const Xform& xf, Box box, Sdf sdf, Shade shade) {
    // A turned box is no longer aligned with the pixels, so all four corners are mapped and their
    // extremes taken.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (Vec2 corner : {box.lo, box.hi, Vec2(box.lo.x, box.hi.y), Vec2(box.hi.x, box.lo.y)}) {
      Vec2 w = xf.Fwd(corner);
      x0 = std::min(x0, Col(w.x));
      x1 = std::max(x1, Col(w.x));
      y0 = std::min(y0, Row(w.y));
      y1 = std::max(y1, Row(w.y));
    }
    // One spare pixel on each side leaves room for the soft edge, and the clamp keeps the loops
    // inside the canvas.
    int i0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), i1 = std::min(kW - 1, static_cast<int>(std::ceil(x1)) + 1);
    int j0 = std::max(0, static_cast<int>(std::floor(y0)) - 1), j1 = std::min(kH - 1, static_cast<int>(std::ceil(y1)) + 1);
    // Skipping uses the smaller of the two scales, shortened by a fifth, so that a jump does not
    // pass over the shape in its squashed direction.
    const float ppl = xf.PixelsPerLocalUnit(), reach = xf.MinPixelsPerLocalUnit() * 0.8f;
    // The placement is affine: step along each row instead of mapping every pixel, and
    // jump over the empty part of a row as far as the distance to the shape allows.
    const Vec2 origin = xf.Inv(At(0, 0));
    // The change in local position per column and per row, constant over the whole frame.
    const Vec2 di = xf.Inv(At(1, 0)) - origin, dj = xf.Inv(At(0, 1)) - origin;
    for (int j = j0; j <= j1; ++j) {
      float px0 = origin.x + dj.x * j, py0 = origin.y + dj.y * j;
      for (int i = i0; i <= i1; ++i) {
        Vec2 p{px0 + di.x * i, py0 + di.y * i};
        float d = sdf(p);
        // Coverage is 0.5 on the outline, 1 from half a pixel inside and 0 from half a pixel
        // outside.
        float cov = mathf::Clamp01(0.5f - d * ppl);
        if (cov <= 0) {
          // The shapes' distances are never overestimated by more than a fifth.
          int skip = static_cast<int>(d * reach) - 1;
          if (skip > 0) i += skip;
          continue;
        }
        px.Blend(i, j, shade(p, d), cov);
      }
    }
  }

  // The same point as At's origin, as a fraction of the frame: centred across, and 26 / 184 or
  // about 0.141 up from the bottom.
  static Vec2 Pivot() { return {0.5f, static_cast<float>(kFeet) / kH}; }
  std::shared_ptr<Sprite> Make() {
    // No frame ever touches its border (clean under linear filtering and rotation).
    px.FadeBorder(3);
    return px.ToSprite(kPpu, Pivot());
  }
};

// A little below white: the heart's own glow and the light map add to it in play, and
// the shading must survive that.
const Color kBody{0.74f, 0.73f, 0.9f, 1}, kRim{0.44f, 0.42f, 0.74f, 1}, kOutline{0.2f, 0.17f, 0.4f, 1};
const Color kBack{0.48f, 0.46f, 0.72f, 1}, kBackRim{0.32f, 0.3f, 0.55f, 1};
const Color kWarm{1.0f, 0.84f, 0.6f, 1}, kAura{0.78f, 0.8f, 1.0f, 1};
const Color kLeaf{0.6f, 0.97f, 0.74f, 1}, kLeafEdge{0.24f, 0.6f, 0.48f, 1};
const Color kEye{0.13f, 0.1f, 0.27f, 1}, kBlush{1.0f, 0.55f, 0.68f, 0.5f}, kMouth{0.42f, 0.16f, 0.32f, 1};

// Torso and head joined into one outline, with the wide blend forming the neck. The aura and the
// body fill share it, so both follow the same silhouette when the pose moves the head.
float BodySdf(const Pose& P, Vec2 p) {
  return SMin(Ellipse(p, kBodyC, kBodyR), Circle(p, P.head, kHeadR), 0.26f);
}

// Draws an arm or leg as a capsule from a to b, with a rounder end blended on as hand or foot. A
// footStretch with a non-zero x replaces the round end with an oval moved forward by half the
// stretch, and an elbow splits the capsule into two.
void Limb(Canvas& cv, const Xform& xf, Vec2 a, Vec2 b, float r, float endR, bool back, Vec2 footStretch = {},
          const Vec2* elbow = nullptr) {
  Color fill = back ? kBack : kBody, rim = back ? kBackRim : kRim;
  Vec2 end = b + footStretch * 0.5f;
  Box box = Around(a, end, endR + std::fabs(footStretch.x) + 0.02f);
  if (elbow) {
    // The box around a and the end need not contain the elbow, so it grows here; otherwise a bent
    // arm would be cut off.
    box.lo = {std::min(box.lo.x, elbow->x - r), std::min(box.lo.y, elbow->y - r)};
    box.hi = {std::max(box.hi.x, elbow->x + r), std::max(box.hi.y, elbow->y + r)};
  }
  auto sdf = [&](Vec2 p) {
    float d = elbow ? std::min(Segment(p, a, *elbow, r), Segment(p, *elbow, b, r)) : Segment(p, a, b, r);
    float e = footStretch.x != 0 ? Ellipse(p, end, {endR + std::fabs(footStretch.x) * 0.5f, endR * 0.62f})
                                 : Circle(p, b, endR);
    return SMin(d, e, 0.04f);
  };
  cv.Fill(xf, box, sdf, [&](Vec2, float d) {
    // d is negative inside, so -d is the depth: the fill colour is reached 0.06 units in, while
    // the outline fades out within 0.022. Back limbs get a weaker outline.
    Color c = Color::Lerp(rim, fill, Smoothstep(0, 0.06f, -d));
    return Color::Lerp(c, kOutline, (1 - Smoothstep(0.0f, 0.022f, -d)) * (back ? 0.5f : 0.8f));
  });
}

// An elbow is passed on only when its bent flag is set, so the elbow position has no effect on a
// straight arm.
void Arms(Canvas& cv, const Xform& xf, const Pose& P, bool front) {
  // The near arm keeps the body's colour even behind the head, so raised arms read as
  // arms and the far one stays a shade darker.
  if (front) Limb(cv, xf, kShoulderF, P.handF, 0.05f, P.handR, false, {}, P.bentF ? &P.elbowF : nullptr);
  else Limb(cv, xf, kShoulderB, P.handB, 0.049f, P.handR - 0.002f, true, {}, P.bentB ? &P.elbowB : nullptr);
}

// With a stretch of 0.06 the near foot's 0.07 radius becomes an oval of 0.1 by 0.0434, centred
// 0.03 ahead of the foot's position.
void Legs(Canvas& cv, const Xform& xf, const Pose& P, bool front) {
  // Feet are little ovals pointing forward.
  if (front) Limb(cv, xf, kHipF, P.footF, 0.055f, 0.07f, false, {0.06f, 0});
  else Limb(cv, xf, kHipB, P.footB, 0.053f, 0.068f, true, {0.06f, 0});
}

void Sprout(Canvas& cv, const Xform& xf, const Pose& P) {
  // The stem starts 0.05 inside the head circle. The sprout is painted before the body, so the
  // head covers its root and no gap shows.
  Vec2 base = P.head + Vec2(-0.01f, kHeadR - 0.05f);
  // Rotate is counter-clockwise and the bend is measured toward the facing side, hence the minus
  // sign.
  Vec2 tip = base + Rotate({0, 0.17f}, -P.sprout);
  cv.Fill(xf, Around(base, tip, 0.04f), [&](Vec2 p) { return Segment(p, base, tip, 0.022f); },
          [&](Vec2, float d) { return Color::Lerp(kLeafEdge, kLeaf, Smoothstep(0, 0.02f, -d) * 0.7f); });
  float stem = -P.sprout;
  for (int side : {-1, 1}) {
    // side cancels out of the flap term, so both leaves turn the same way: a leafFlap of 10 puts
    // them at 38 and -18 degrees from the stem.
    float ang = stem + side * (28 + P.leafFlap * side);
    Vec2 c = tip + Rotate({side * 0.072f, 0.022f}, ang);
    cv.Fill(xf, Around(c, 0.1f), [&](Vec2 p) { return Ellipse(p, c, {0.085f, 0.038f}, ang); },
            [&](Vec2 p, float d) {
              // A lighter midrib along the leaf.
              Vec2 q = Rotate(p - c, -ang);
              float rib = 1 - Smoothstep(0.004f, 0.012f, std::fabs(q.y));
              Color col = Color::Lerp(kLeafEdge, kLeaf, Smoothstep(0, 0.03f, -d));
              return Color::Lerp(col, Color{0.9f, 1, 0.92f, 1}, rib * 0.5f);
            });
  }
}

void Body(Canvas& cv, const Xform& xf, const Pose& P) {
  // The box follows the head upward and forward, so a pose that pushes the head out is not clipped
  // on that side.
  Box box = {{-0.45f, 0.1f}, {std::max(0.45f, P.head.x + kHeadR + 0.1f), P.head.y + kHeadR + 0.1f}};
  // The glow around the silhouette, fading out well inside the frame.
  Box aura = {box.lo - Vec2(0.22f, 0.22f), box.hi + Vec2(0.22f, 0.22f)};
  // A ring from just inside the rim outwards; the body covers the rest.
  cv.Fill(xf, aura, [&](Vec2 p) { float d = BodySdf(P, p); return std::max(d - 0.2f, -d - 0.03f); }, [&](Vec2, float ring) {
    float d = std::max(0.0f, ring + 0.2f);  // outside the body, where the aura shows
    float a = 1 - Smoothstep(0.0f, 0.2f, d);
    // At a glow of 0 the aura still keeps 70 percent of its strength.
    return Color{kAura.r, kAura.g, kAura.b, 0.24f * a * a * (0.7f + 0.3f * P.glow)};
  });
  const Vec2 key = P.head + Vec2(-0.1f, 0.13f);
  cv.Fill(xf, box, [&](Vec2 p) { return BodySdf(P, p); }, [&](Vec2 p, float d) {
    // The colour is built in layers, and the outline is mixed in last so that neither the
    // highlight nor the heart's warmth washes it out.
    Color c = Color::Lerp(kRim, kBody, Smoothstep(0.0f, 0.2f, -d));
    // A soft highlight up-left on the head, warm light from the heart below the chin.
    c = Color::Lerp(c, Color{0.97f, 0.96f, 1, 1}, 0.7f * std::exp(-(p - key).SqrMagnitude() / 0.012f));
    // The warmth is strongest at the heart's position and falls to about 37 percent some 0.22
    // units away.
    c = Color::Lerp(c, kWarm, 0.55f * P.glow * std::exp(-(p - P.heart).SqrMagnitude() / 0.05f));
    return Color::Lerp(c, kOutline, (1 - Smoothstep(0.0f, 0.03f, -d)) * 0.85f);
  });
}

// Each eye style is a small set of fills around c. In the combined distances below, max(a, -b)
// keeps the part of a that lies outside b, and max(a, b) keeps only their overlap.
void Eye(Canvas& cv, const Xform& xf, Vec2 c, float scale, Eyes kind) {
  auto ink = [&](Vec2, float) { return kEye; };
  switch (kind) {
    case Eyes::Open:
    case Eyes::Wide: {
      Vec2 r = kind == Eyes::Wide ? Vec2(0.046f, 0.074f) : Vec2(0.038f, 0.062f);
      // Only the width is scaled, so the far eye at 0.8 looks turned away but keeps its height: an
      // open one is 0.0304 by 0.062.
      r = Vec2(r.x * scale, r.y);
      cv.Fill(xf, Around(c, r.y + 0.02f), [&](Vec2 p) { return Ellipse(p, c, r); }, ink);
      Vec2 g = c + Vec2(r.x * 0.35f, r.y * 0.4f);
      float gr = kind == Eyes::Wide ? 0.02f : 0.016f;
      cv.Fill(xf, Around(g, gr + 0.02f), [&](Vec2 p) { return Circle(p, g, gr); },
              [](Vec2, float) { return Color::White(); });
      Vec2 g2 = c + Vec2(-r.x * 0.3f, -r.y * 0.45f);
      cv.Fill(xf, Around(g2, 0.03f), [&](Vec2 p) { return Circle(p, g2, 0.009f); },
              [](Vec2, float) { return Color{0.8f, 0.82f, 1, 0.8f}; });
      break;
    }
    case Eyes::Closed:  // a soft downward curve
      // The circle cut away sits 0.02 above the one that is kept, which leaves a thin lower arc.
      cv.Fill(xf, Around(c, 0.08f),
              [&](Vec2 p) { return std::max(Circle(p, c + Vec2(0, 0.024f), 0.044f * scale + 0.004f), -Circle(p, c + Vec2(0, 0.044f), 0.048f)); },
              ink);
      break;
    case Eyes::Happy:  // ^
      // The mirror image of the closed eye: the cut lies lower, so the upper arc remains.
      cv.Fill(xf, Around(c, 0.08f),
              [&](Vec2 p) { return std::max(Circle(p, c - Vec2(0, 0.024f), 0.044f * scale + 0.004f), -Circle(p, c - Vec2(0, 0.044f), 0.048f)); },
              ink);
      break;
    case Eyes::Squint:  // determined: a flat lid over a half eye
      // The second term keeps what lies under a sloping line. The lid is 0.012 above the centre in
      // the middle and 0.01 lower at 0.04 units forward, which gives the frown.
      cv.Fill(xf, Around(c, 0.09f),
              [&](Vec2 p) { return std::max(Ellipse(p, c, {0.04f * scale, 0.056f}), p.y - (c.y + 0.012f - 0.25f * (p.x - c.x))); },
              ink);
      break;
  }
}

void Face(Canvas& cv, const Xform& xf, const Pose& P) {
  Vec2 h = P.head;
  // The look offset moves the eyes fully but the mouth only by half, so a glance reads mostly in
  // the eyes.
  Vec2 nearEye = h + Vec2(0.07f, 0.0f) + P.look, farEye = h + Vec2(0.21f, 0.01f) + P.look * 1.1f;
  // Blush under the eyes first, so the eyes sit on it; a little lower under open eyes.
  struct Spot {
    Vec2 c, r;
  };
  const bool open = P.eyes != Eyes::Closed && P.eyes != Eyes::Happy;
  for (const Spot& s : {Spot{h + Vec2(0.01f, open ? -0.09f : -0.07f), Vec2(0.05f, 0.026f)},
                        Spot{h + Vec2(0.26f, open ? -0.08f : -0.06f), Vec2(0.03f, 0.024f)}})
    cv.Fill(xf, Around(s.c, 0.08f), [&](Vec2 p) { return Ellipse(p, s.c, s.r); }, [](Vec2, float) { return kBlush; });
  Eye(cv, xf, nearEye, 1.0f, P.eyes);
  Eye(cv, xf, farEye, 0.8f, P.eyes);

  Vec2 m = h + Vec2(0.15f, -0.1f) + P.look * 0.5f;
  auto ink = [](Vec2, float) { return kMouth; };
  switch (P.mouth) {
    case Mouth::Smile:
      // Cutting away a circle placed slightly higher leaves a crescent that curves up at the ends.
      cv.Fill(xf, Around(m, 0.06f), [&](Vec2 p) { return std::max(Circle(p, m, 0.032f), -Circle(p, m + Vec2(0, 0.018f), 0.034f)); },
              ink);
      break;
    case Mouth::Grin:
      // The circle is cut flat just above the mouth's centre, and the part below the dark band is
      // coloured pink.
      cv.Fill(xf, Around(m, 0.07f),
              [&](Vec2 p) { return std::max(Circle(p, m + Vec2(0, 0.016f), 0.04f), p.y - (m.y + 0.01f)); },
              [&](Vec2 p, float) { return p.y < m.y - 0.01f ? Color{0.95f, 0.45f, 0.55f, 1} : kMouth; });
      break;
    case Mouth::Open:
      cv.Fill(xf, Around(m, 0.07f), [&](Vec2 p) { return Ellipse(p, m - Vec2(0, 0.004f), {0.022f, 0.032f}); },
              [&](Vec2 p, float) { return p.y < m.y - 0.016f ? Color{0.95f, 0.45f, 0.55f, 1} : kMouth; });
      break;
    case Mouth::Flat:
      cv.Fill(xf, Around(m, 0.06f), [&](Vec2 p) { return Segment(p, m - Vec2(0.02f, 0), m + Vec2(0.02f, -0.003f), 0.009f); },
              ink);
      break;
  }
}

void Heart(Canvas& cv, const Xform& xf, const Pose& P) {
  const Vec2 c = P.heart;
  cv.Fill(xf, Around(c, 0.24f), [&](Vec2 p) { return Circle(p, c, 0.22f); }, [&](Vec2 p, float) {
    // Squaring t below makes the glow fall off quickly: halfway out, at 0.11 units, its alpha is
    // 0.15 times the pose's glow.
    float t = 1 - mathf::Clamp01((p - c).Magnitude() / 0.22f);
    return Color{1.0f, 0.8f, 0.5f, 0.6f * P.glow * t * t};
  });
  const float size = 0.14f;
  // HeartShape measures from its bottom tip, so the tip goes half a size below the centre.
  const Vec2 tip = c - Vec2(0, size * 0.5f);
  // The point is divided by size and the result multiplied back, which keeps the distance in local
  // units. Fill's edge smoothing and skipping both depend on that.
  cv.Fill(xf, Around(c, size), [&](Vec2 p) { return HeartShape((p - tip) / size) * size; }, [&](Vec2 p, float d) {
    Color core{1.0f, 0.9f, 0.66f, 1}, rim{1.0f, 0.48f, 0.3f, 1};
    Color col = Color::Lerp(rim, core, Smoothstep(0.0f, 0.05f, -d));
    float spark = std::exp(-(p - (c + Vec2(-0.03f, 0.03f))).SqrMagnitude() / 0.0003f) * 0.8f;
    return Color::Lerp(col, Color::White(), spark);
  });
}

// ------------------------------------------------------------------ effects (frame space)

const Xform kFrame;

void SpeedLines(Canvas& cv, const Pose& P) {
  if (P.speedLines <= 0) return;
  const float ys[] = {0.35f, 0.8f, 1.25f, 1.7f};
  for (int k = 0; k < 4; ++k) {
    // The length swings between 0.22 and 0.4 units, and the k * 2.1 term keeps the lines from
    // pulsing together. The longest ends at x = -0.82, inside the frame's left edge at -0.875.
    float len = 0.22f + 0.18f * (0.5f + 0.5f * std::sin(P.linePhase * kTau + k * 2.1f));
    Vec2 a{-0.42f, ys[k]}, b{-0.42f - len, ys[k]};
    cv.Fill(kFrame, Around(a, b, 0.03f), [&](Vec2 p) { return Segment(p, a, b, 0.014f); }, [&](Vec2 p, float) {
      // Opaque at the end near the figure and clear at the trailing tip.
      float fade = mathf::Clamp01((p.x - b.x) / len);
      return Color{0.86f, 0.9f, 1, 0.5f * P.speedLines * fade};
    });
  }
}

void Dust(Canvas& cv, const Pose& P) {
  if (P.dust <= 0) return;
  const Vec2 offs[] = {{0, 0.03f}, {0.09f, 0.07f}, {-0.06f, 0.1f}};
  const float rs[] = {0.06f, 0.045f, 0.035f};
  for (int k = 0; k < 3; ++k) {
    Vec2 c = P.dustAt + offs[k];
    cv.Fill(kFrame, Around(c, rs[k] + 0.02f), [&](Vec2 p) { return Circle(p, c, rs[k]); }, [&](Vec2 p, float) {
      // The square root below keeps a puff dense until close to its rim: three quarters of the way
      // out t is 0.25, but the factor is still 0.5.
      float t = 1 - mathf::Clamp01((p - c).Magnitude() / rs[k]);
      return Color{0.86f, 0.86f, 0.98f, 0.6f * P.dust * std::sqrt(t)};
    });
  }
}

void Flame(Canvas& cv, const Pose& P) {
  // 0 is a valid phase, so only negative values turn the flame off.
  if (P.flame < 0) return;
  // The phase counts whole cycles, so animations that end one step short of 1 loop smoothly. At
  // 0.25 f is 1 and the flame's vertical radius reaches 0.175.
  float f = 0.5f + 0.5f * std::sin(P.flame * kTau);
  Vec2 c{0.0f, 0.04f};
  Vec2 r{0.085f, 0.13f + 0.045f * f};
  cv.Fill(kFrame, Around(c, 0.24f), [&](Vec2 p) { return Ellipse(p, c - Vec2(0, r.y * 0.4f), r); }, [&](Vec2 p, float d) {
    Color outer{1.0f, 0.5f, 0.25f, 0.85f}, inner{1.0f, 0.96f, 0.75f, 1};
    Color col = Color::Lerp(outer, inner, Smoothstep(0.0f, 0.05f, -d));
    // Fades the lower tail: full strength from y = 0.02 up, nothing at -0.2.
    col.a *= Smoothstep(-0.2f, 0.02f, p.y);
    return col;
  });
  for (int k = 0; k < 3; ++k) {
    // Each ember steps through three heights, -0.14, -0.18 and -0.22, as the phase passes each
    // quarter, and k starts them at different ones.
    Vec2 s{-0.09f + 0.09f * k + 0.02f * std::sin(P.flame * kTau + k), -0.14f - 0.04f * ((k + static_cast<int>(P.flame * 4)) % 3)};
    cv.Fill(kFrame, Around(s, 0.04f), [&](Vec2 p) { return Circle(p, s, 0.014f); },
            [](Vec2, float) { return Color{1.0f, 0.85f, 0.5f, 0.9f}; });
  }
}

void Sparks(Canvas& cv, const Pose& P) {
  if (P.sparks < 0) return;
  for (int k = 0; k < 4; ++k) {
    // The four sparks run a quarter cycle apart and wrap around: a phase of 0.6 puts the third one
    // at 0.1.
    float t = std::fmod(P.sparks + k * 0.25f, 1.0f);
    // t * (1 - t) is 0 at both ends and 0.25 halfway, so a spark flies back in a low arc. Odd
    // sparks rise 0.045 units and even ones 0.027.
    Vec2 a{-0.05f - 0.5f * t, 0.02f + 0.18f * t * (1 - t) * (k % 2 ? 1.0f : 0.6f)};
    Vec2 b = a + Vec2(0.07f, -0.01f);
    cv.Fill(kFrame, Around(a, b, 0.03f), [&](Vec2 p) { return Segment(p, a, b, 0.012f); },
            [&](Vec2, float) { return Color{1.0f, 0.86f, 0.55f, 0.95f * (1 - t)}; });
  }
}

void Sweat(Canvas& cv, const Xform& xf, const Pose& P) {
  if (P.sweat <= 0) return;
  // The anchor goes through the figure's placement so the drop follows the head, but the drop is
  // painted in frame space and stays upright and unsquashed.
  Vec2 c = xf.Fwd(P.head + Vec2(-0.3f, 0.18f));
  cv.Fill(kFrame, Around(c, 0.08f),
          [&](Vec2 p) { return SMin(Circle(p, c, 0.03f), Segment(p, c, c + Vec2(0.0f, 0.055f), 0.005f), 0.04f); },
          [&](Vec2, float d) {
            return Color::Lerp(Color{0.45f, 0.7f, 1, 0.9f * P.sweat}, Color{0.85f, 0.95f, 1, 0.95f * P.sweat},
                               Smoothstep(0.0f, 0.015f, -d));
          });
}

void Bubbles(Canvas& cv, const Xform& xf, const Pose& P) {
  if (P.bubbles < 0) return;
  // Only the starting point follows the head; from there the bubbles rise straight up the frame
  // however the figure leans.
  Vec2 from = xf.Fwd(P.head + Vec2(0.24f, 0.08f));
  for (int k = 0; k < 3; ++k) {
    float t = std::fmod(P.bubbles + k / 3.0f, 1.0f);
    Vec2 c = from + Vec2(0.06f * std::sin(t * kTau + k), 0.1f + 0.5f * t);
    float r = 0.02f + 0.018f * k;
    // Leaves out a bubble whose top would pass 2.3 units, as the frame itself ends at about 2.47.
    if (c.y + r > 2.3f) continue;
    // Taking the absolute distance turns the disc into a hollow ring 0.014 units thick.
    cv.Fill(kFrame, Around(c, r + 0.02f), [&](Vec2 p) { return std::fabs(Circle(p, c, r)) - 0.007f; },
            [&](Vec2, float) { return Color{0.75f, 0.92f, 1, 0.8f * (1 - t * 0.6f)}; });
  }
}

}  // namespace

std::shared_ptr<Sprite> DrawFigure(const Pose& P) {
  Canvas cv;
  // Pose lean is clockwise while Xform turns counter-clockwise, so the sign flips here.
  const Xform xf(P.sx, P.sy, -P.lean, P.pivot, P.turn, P.shift);
  SpeedLines(cv, P);
  Sprout(cv, xf, P);
  // The near arm is painted once, either here behind the body or after the heart, where it can
  // overlap both.
  if (P.armsBehind) Arms(cv, xf, P, true);
  Arms(cv, xf, P, false);
  Legs(cv, xf, P, false);
  Body(cv, xf, P);
  Face(cv, xf, P);
  Legs(cv, xf, P, true);
  Heart(cv, xf, P);
  if (!P.armsBehind) Arms(cv, xf, P, true);
  Dust(cv, P);
  Flame(cv, P);
  Sparks(cv, P);
  Sweat(cv, xf, P);
  Bubbles(cv, xf, P);
  return cv.Make();
}

std::shared_ptr<Sprite> FigureSprite(const Pose& pose) {
  // The pose is captured by value because painting can happen long after the caller's reference
  // has gone. The size, scale and pivot match what Canvas::Make uses, so they are right before any
  // pixel exists.
  auto s = Sprite::Painted(kW, kH, kPpu, Canvas::Pivot(), [pose] { return DrawFigure(pose)->pixels(); });
  s->linearFilter = true;
  return s;
}


}  // namespace bw::character_art
