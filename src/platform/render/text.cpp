/*
 * Measures, wraps and rasterises UTF-8 text with SDL_ttf, mixing a Latin font with a CJK fallback.
 * Text is cut into lines, each line into runs that share a font, and the runs are measured or
 * drawn side by side, so measuring and drawing rest on the same split. Fonts are found once on
 * first use and opened per whole pixel size; fractional sizes are reached by scaling the result.
 * Cache keeps rasterised lines as textures and needs EndFrame once per frame to age out those no
 * longer drawn. TextLabel projects its transform to a pixel size and hands its text to the draw
 * context.
 */
#include "platform/render/text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include "platform/render/camera.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/internal/text_raster.h"

namespace bw {

namespace {

// Decodes one code point; malformed bytes come out as U+FFFD and advance by one.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Number of continuation bytes the lead byte asks for. Stray continuation bytes, 0xC0, 0xC1 and
  // values from 0xF5 up cannot start a sequence and give -1.
  int n = (c >= 0xF0 && c < 0xF5) ? 3 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xC2 && c < 0xE0) ? 1 : -1;
  // The second test catches a sequence cut off by the end of the string, before the loop would
  // read past it.
  if (n < 0 || i + static_cast<size_t>(n) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte. For E4 B8 AD, n is 2 and the mask 0x0F,
  // leaving 4; the next two bytes make it 0x138 and then 0x4E2D.
  uint32_t cp = c & (0x3Fu >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  i += static_cast<size_t>(n) + 1;
  // Surrogates are not characters in UTF-8. The index has already moved past the whole sequence,
  // so one mark stands for all three bytes.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0xFFFD;
  return cp;
}

// WrapText breaks lines by these ranges; which font draws a character is decided by glyph coverage
// in SplitRuns instead.
bool IsCjk(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF) || (cp >= 0x3000 && cp <= 0x303F);
}

bool FileExists(const char* p) {
  struct stat st;
  return ::stat(p, &st) == 0;
}

// Fonts are process-wide and opened lazily per pixel size.
struct FontFile {
  std::string path;
  std::map<int, TTF_Font*> sizes;
  TTF_Font* At(int px) {
    auto it = sizes.find(px);
    if (it != sizes.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (!f) log::Warning("cannot open font \"" + path + "\": " + TTF_GetError());
    else TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // A failed open is stored as null too, so each size is tried and warned about once.
    sizes[px] = f;
    return f;
  }
};

struct Fonts {
  bool ok = false;
  FontFile latin, cjk;
  bool hasCjk = false;
  Fonts() {
    if (!TTF_WasInit() && TTF_Init() != 0) {
      log::Error(std::string("cannot start the font renderer: ") + TTF_GetError());
      return;
    }
    const char* latinPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/TTF/DejaVuSans.ttf",
                                "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};
    const char* cjkPaths[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                              "/usr/share/fonts/opentype/noto/NotoSansCJKsc-Regular.otf",
                              "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                              "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                              "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
    // The environment variable comes first: the built-in paths are tried only while the path is
    // still empty.
    if (const char* env = std::getenv("BW_FONT"); env && FileExists(env)) latin.path = env;
    for (const char* p : latinPaths)
      if (latin.path.empty() && FileExists(p)) latin.path = p;
    for (const char* p : cjkPaths)
      if (cjk.path.empty() && FileExists(p)) cjk.path = p;
    // Each font stands in for the other when only one is installed. The paths are then equal and
    // hasCjk stays false, so the same file is not opened twice.
    if (latin.path.empty()) latin.path = cjk.path;
    if (cjk.path.empty()) cjk.path = latin.path;
    hasCjk = !cjk.path.empty() && cjk.path != latin.path;
    ok = !latin.path.empty();
    if (!ok) log::Error("no font found: install fonts-dejavu-core");
  }
  ~Fonts() = default;  // fonts live until exit; TTF_Quit at exit would race other statics
};

Fonts& GetFonts() {
  static Fonts* f = new Fonts();
  return *f;
}

struct Run {
  TTF_Font* font;
  std::string text;
};

// Splits a line into runs drawn by the Latin font or by the CJK fallback.
std::vector<Run> SplitRuns(std::string_view s, int px) {
  std::vector<Run> runs;
  Fonts& f = GetFonts();
  if (!f.ok) return runs;
  TTF_Font* a = f.latin.At(px);
  TTF_Font* b = f.hasCjk ? f.cjk.At(px) : nullptr;
  // If the Latin font cannot be opened at this size, the CJK font draws everything.
  if (!a) a = b;
  if (!a) return runs;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    uint32_t cp = NextCodePoint(s, i);
    TTF_Font* use = a;
    // ASCII stays with the first font without a lookup. Code points above 0xFFFF go straight to
    // the fallback, and the rest go there only when the first font lacks the glyph.
    if (b && cp > 0x7F && (cp > 0xFFFF || !TTF_GlyphIsProvided32(a, cp))) use = b;
    // Malformed bytes would make TTF reject the whole run; draw a replacement mark instead.
    std::string piece = cp == 0xFFFD ? std::string("\xEF\xBF\xBD") : std::string(s.substr(start, i - start));
    // Neighbours with the same font are merged, so two Latin letters, a Chinese character and
    // another letter give three runs.
    if (!runs.empty() && runs.back().font == use) runs.back().text += piece;
    else runs.push_back({use, std::move(piece)});
  }
  return runs;
}

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Runs one step past the end so that the last line is emitted too. Empty input gives one empty
  // line, and a trailing newline adds one. The views point into the caller's text, which must
  // outlive them.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '\n') {
      std::string_view l = s.substr(start, i - start);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      out.push_back(l);
      start = i + 1;
    }
  return out;
}

}  // namespace

namespace textraster {

int ClampPx(float pixelSize) {
  // Rounding NaN or infinity to an integer has no defined result, so a fixed size is used.
  if (!std::isfinite(pixelSize)) return 16;
  return std::clamp(static_cast<int>(std::lround(pixelSize)), kMinPx, kMaxPx);
}

bool HaveFonts() { return GetFonts().ok; }

int LineHeight(int px) {
  Fonts& f = GetFonts();
  TTF_Font* a = f.ok ? f.latin.At(px) : nullptr;
  // Without a usable font the pixel size stands in, so layout still gets a line height.
  return a ? TTF_FontLineSkip(a) : px;
}

// Adds up the run widths just as RenderLine places them, one after another. A run that cannot be
// measured counts as zero.
int LineWidth(std::string_view line, int px) {
  int w = 0;
  for (auto& r : SplitRuns(line, px)) {
    int rw = 0, rh = 0;
    if (TTF_SizeUTF8(r.font, r.text.c_str(), &rw, &rh) == 0) w += rw;
  }
  return w;
}

// Renders each run to its own surface, then copies them onto one sheet along a shared baseline.
// The caller owns the returned surface and must free it; null means no font or nothing with any
// width.
SDL_Surface* RenderLine(std::string_view line, int px) {
  auto runs = SplitRuns(line, px);
  if (runs.empty()) return nullptr;
  int ascent = 0, descent = 0, total = 0;
  std::vector<SDL_Surface*> parts;
  for (auto& r : runs) {
    ascent = std::max(ascent, TTF_FontAscent(r.font));
    // SDL_ttf reports the descent as a negative offset below the baseline, hence the sign change.
    descent = std::max(descent, -TTF_FontDescent(r.font));
  }
  for (auto& r : runs) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), SDL_Color{255, 255, 255, 255});
    // Failed runs are stored as null to keep parts and runs aligned by index; the copy loop below
    // relies on that.
    parts.push_back(s);
    if (s) total += s->w;
  }
  int h = std::max(ascent + descent, LineHeight(px));
  if (total <= 0) {
    for (auto* s : parts) SDL_FreeSurface(s);
    return nullptr;
  }
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, total, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) {
    for (auto* s : parts) SDL_FreeSurface(s);
    return nullptr;
  }
  // Transparent white rather than transparent black, so filtering at glyph edges does not pull in
  // a dark fringe.
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
  int x = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    SDL_Surface* s = parts[k];
    if (!s) continue;
    // Copies the glyph alpha as it is instead of compositing it over the transparent background.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    // Lines up the baselines: with ascents of 30 and 24, the smaller font starts at y = 6.
    SDL_Rect dst{x, ascent - TTF_FontAscent(runs[k].font), s->w, s->h};
    SDL_BlitSurface(s, nullptr, out, &dst);
    x += s->w;
    SDL_FreeSurface(s);
  }
  return out;
}

// Returns the texture for a line, rasterising it on the first request. The entry belongs to the
// cache, and EndFrame or Clear may destroy its texture, so callers should not hold on to it.
const Cache::Entry* Cache::Get(SDL_Renderer* r, std::string_view line, int px) {
  if (line.empty()) return nullptr;
  std::string key;
  key.reserve(line.size() + 6);
  key.append(line);
  // The separator keeps text and size apart: without it, "x1" at 20 and "x" at 120 would share the
  // key "x120".
  key.push_back('\x1f');
  key.append(std::to_string(px));
  auto it = m_Map.find(key);
  if (it != m_Map.end()) {
    it->second.lastFrame = m_Frame;
    // A line that could not be rendered is cached with a null texture, so it is not rasterised
    // again every frame.
    return it->second.tex ? &it->second : nullptr;
  }
  Entry e;
  e.lastFrame = m_Frame;
  ++m_Rasterised;
  if (SDL_Surface* s = RenderLine(line, px)) {
    e.tex = SDL_CreateTextureFromSurface(r, s);
    e.w = s->w;
    e.h = s->h;
    SDL_FreeSurface(s);
    if (e.tex) SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
  }
  auto& slot = m_Map[key] = e;
  return slot.tex ? &slot : nullptr;
}

void Cache::EndFrame() {
  // Labels that change every frame (timers) would grow the cache without bound; drop
  // what was not drawn for a while, sooner when the cache is big.
  uint64_t keep = m_Map.size() > 512 ? 2 : 240;
  for (auto it = m_Map.begin(); it != m_Map.end();) {
    // With keep at 240, an entry last used in frame 100 goes at the end of frame 341; with keep at
    // 2, at the end of frame 103.
    if (m_Frame - it->second.lastFrame > keep) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = m_Map.erase(it);
    } else {
      ++it;
    }
  }
  m_RasterisedLast = m_Rasterised;
  m_Rasterised = 0;
  ++m_Frame;
}

// Must run while the renderer is still alive, because SDL destroys a renderer's textures along
// with it.
void Cache::Clear() {
  for (auto& [k, e] : m_Map)
    if (e.tex) SDL_DestroyTexture(e.tex);
  m_Map.clear();
}

}  // namespace textraster

Vec2 MeasureText(std::string_view text, float pixelSize) {
  int px = textraster::ClampPx(pixelSize);
  // Makes up for the rounding and clamping in ClampPx: with 20 inside the limits, a size of 20.4
  // is measured at 20 and scaled by 1.02.
  float scale = pixelSize > 0 && std::isfinite(pixelSize) ? pixelSize / px : 1.0f;
  auto lines = SplitLines(text);
  int w = 0;
  for (auto l : lines) w = std::max(w, textraster::LineWidth(l, px));
  int lh = textraster::LineHeight(px);
  // SplitLines returns at least one line, so empty text still measures one line high.
  return {w * scale, static_cast<float>(lh * static_cast<int>(lines.size())) * scale};
}

float TextLineHeight(float pixelSize) {
  int px = textraster::ClampPx(pixelSize);
  return textraster::LineHeight(px) * (pixelSize > 0 && std::isfinite(pixelSize) ? pixelSize / px : 1.0f);
}

bool CanRenderText(std::string_view text) {
  Fonts& f = GetFonts();
  if (!f.ok) return false;
  // Glyph coverage does not depend on the pixel size, so one fixed size answers for all of them.
  TTF_Font* a = f.latin.At(16);
  TTF_Font* b = f.hasCjk ? f.cjk.At(16) : nullptr;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp == '\n' || cp == '\r' || cp == ' ') continue;
    bool inA = a && cp <= 0xFFFF && TTF_GlyphIsProvided32(a, cp);
    bool inB = b && cp <= 0xFFFF && TTF_GlyphIsProvided32(b, cp);
    if (!inA && !inB) return false;
  }
  return true;
}

// Fills lines greedily, token by token, within each paragraph. If five characters fit, "ab cd ef"
// splits into "ab ", "cd " and "ef"; the first two make "ab cd" once the trailing space is
// ignored, and "ef" starts the next line.
std::vector<std::string> WrapText(std::string_view text, float pixelSize, float maxWidth) {
  std::vector<std::string> out;
  int px = textraster::ClampPx(pixelSize);
  float scale = pixelSize > 0 && std::isfinite(pixelSize) ? pixelSize / px : 1.0f;
  auto width = [&](std::string_view s) { return textraster::LineWidth(s, px) * scale; };
  for (auto para : SplitLines(text)) {
    // Break points: after a space, and before/after any CJK character.
    std::string line;
    size_t i = 0;
    if (para.empty()) {
      // Blank lines are kept as empty entries, so the vertical spacing of the input survives.
      out.emplace_back();
      continue;
    }
    while (i < para.size()) {
      // Next token: a word (up to and including trailing spaces) or a single CJK character.
      size_t start = i;
      uint32_t cp = NextCodePoint(para, i);
      if (!IsCjk(cp)) {
        while (i < para.size()) {
          size_t save = i;
          uint32_t c2 = NextCodePoint(para, i);
          if (IsCjk(c2)) {
            // Steps back so that the CJK character starts the next token instead of joining this
            // word.
            i = save;
            break;
          }
          if (c2 == ' ') {
            while (i < para.size() && para[i] == ' ') ++i;
            break;
          }
        }
      }
      std::string token(para.substr(start, i - start));
      std::string candidate = line + token;
      // Trailing spaces do not count against the width.
      std::string trimmed = candidate;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      // An empty line accepts a token of any width, so no empty line is pushed ahead of it; the
      // split below deals with one that is too wide.
      if (line.empty() || width(trimmed) <= maxWidth) {
        line = candidate;
      } else {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        line = token;
      }
      // A single token wider than the box is split by characters.
      std::string tt = line;
      while (!tt.empty() && tt.back() == ' ') tt.pop_back();
      // With maxWidth at zero or below, words are left whole and each takes its own line.
      if (width(tt) > maxWidth && maxWidth > 0) {
        std::string piece;
        size_t k = 0;
        while (k < line.size()) {
          size_t s0 = k;
          NextCodePoint(line, k);
          std::string next = piece + line.substr(s0, k - s0);
          // A piece holds at least one character, even one wider than the box, so the split cannot
          // emit empty lines.
          if (!piece.empty() && width(next) > maxWidth) {
            out.push_back(piece);
            piece = line.substr(s0, k - s0);
          } else {
            piece = next;
          }
        }
        // The remainder stays open, so following words can still join it.
        line = piece;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// ------------------------------------------------------------------ TextLabel

BW_COMPONENT(TextLabel, order::Default) {
  BW_FIELDS(t, text, size, color);
  t.Enum("alignment", &TextLabel::alignment, {{"Left", 0}, {"Center", 1}, {"Right", 2}});
  t.Enum("verticalAlignment", &TextLabel::verticalAlignment, {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}});
  // The sorting members are inherited, so their member pointers have a base-class type; the cast
  // turns them into pointers to members of TextLabel.
  t.Field("sortingLayer", static_cast<int TextLabel::*>(&TextLabel::sortingLayer));
  t.Field("sortingOrder", static_cast<int TextLabel::*>(&TextLabel::sortingOrder));
}

void TextLabel::Render(RenderContext& ctx) {
  if (text.empty() || color.a <= 0) return;
  Vec2 o, ax, ay;
  RenderContext::ProjectTransform(transform(), o, ax, ay);
  // A size of 0.5 with a projected y axis of length 2 and 40 pixels per unit gives 40 pixels.
  float px = size * ay.Magnitude() * ctx.pixelsPerUnit();
  if (px < 2) return;  // unreadable; skip the rasterising
  ctx.draw().DrawText(text, ctx.WorldToScreen(o), px, color, alignment, verticalAlignment);
}

bool TextLabel::WorldBounds(Rect& out) const {
  if (text.empty()) return false;
  // Measured at a reference size and scaled: bounds only need to be roughly right.
  Vec2 m = MeasureText(text, 32) * (size / 32.0f);
  Vec3 p = transform().position();
  Vec3 s = transform().lossyScale();
  float w = m.x * std::fabs(s.y) + size, h = m.y * std::fabs(s.y) + size;
  // Extends the full text width and height to both sides of the pivot, so the box covers every
  // alignment without looking at it.
  out = {p.x - w, p.y - h, 2 * w, 2 * h};
  return true;
}

}  // namespace bw
