#include "engine/ui/font.h"

#include <stb/stb_truetype.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine::ui {

struct Font::Info {
  stbtt_fontinfo info;
};

Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path, float pixel_height) {
  const auto data = Files::ReadText(path);
  if (!data) throw std::runtime_error(path + ": cannot open the font file");
  std::shared_ptr<Font> f(new Font);
  f->path_ = path;
  f->pixel_height_ = pixel_height;
  // stb keeps a pointer to these bytes instead of copying them, so they must live as long as
  // info_; Kerning still reads them.
  f->ttf_.assign(data->begin(), data->end());
  f->info_ = std::make_unique<Info>();
  // An empty file gets -1 without stb reading any data, and then fails as not a font.
  const int offset = f->ttf_.empty() ? -1 : stbtt_GetFontOffsetForIndex(f->ttf_.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->info_->info, f->ttf_.data(), offset))
    throw std::runtime_error(path + ": not a TrueType font");
  // Maps font units to pixels so that ascent minus descent equals pixel_height. With 1900 and -500
  // units at 48 pixels, the scale is 0.02, the ascent 38 and the descent -10.
  f->scale_ = stbtt_ScaleForPixelHeight(&f->info_->info, pixel_height);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&f->info_->info, &asc, &desc, &gap);
  f->ascent_ = asc * f->scale_;
  f->descent_ = desc * f->scale_;
  f->line_gap_ = gap * f->scale_;

  // Bake ASCII, Latin-1 and a few symbols (dashes, quotes, arrows, stars, a hand, ticks) into one
  // coverage atlas.
  constexpr int kSize = 1024;
  auto atlas = std::make_shared<PixelImage>();
  atlas->width = atlas->height = kSize;
  atlas->channels = 1;
  std::vector<unsigned char> top_down(static_cast<size_t>(kSize) * kSize, 0);
  struct Range {
    int first, count;
  };
  // Each pair is a first code point and a count, so {32, 95} covers 32 to 126.
  const Range ranges[] = {{32, 95},    {160, 96},   {0x2010, 24}, {0x2190, 44},
                          {0x2605, 2}, {0x261D, 1}, {0x2713, 5}};
  stbtt_pack_context pc;
  // Two pixels of padding keep filtering from picking up a neighbouring glyph.
  if (!stbtt_PackBegin(&pc, top_down.data(), kSize, kSize, 0, 2, nullptr))
    throw std::runtime_error(path + ": cannot start packing the font atlas");
  for (const Range& r : ranges) {
    std::vector<stbtt_packedchar> chars(static_cast<size_t>(r.count));
    if (!stbtt_PackFontRange(&pc, f->ttf_.data(), 0, pixel_height, r.first, r.count, chars.data()))
      Log::Warning(path + ": some glyphs did not fit the font atlas");
    for (int i = 0; i < r.count; ++i) {
      const stbtt_packedchar& p = chars[static_cast<size_t>(i)];
      Glyph g;
      g.advance = p.xadvance;
      g.x0 = p.xoff;
      g.x1 = p.xoff2;
      // An yoff of -30 and yoff2 of 8 give y1 = 30 above the baseline and y0 = -8 below it.
      g.y0 = -p.yoff2;  // stb's y runs down from the baseline
      g.y1 = -p.yoff;
      // The atlas is stored bottom row first, so v flips.
      g.u0 = p.x0 / float(kSize);
      g.u1 = p.x1 / float(kSize);
      // A glyph in rows 0 to 256 gets v1 = 1 and v0 = 0.75.
      g.v0 = 1.0f - p.y1 / float(kSize);
      g.v1 = 1.0f - p.y0 / float(kSize);
      g.visible = p.x1 > p.x0 && p.y1 > p.y0;
      const auto cp = static_cast<uint32_t>(r.first + i);
      // Characters the font lacks are left out, so GetGlyph falls back for them. The space is kept
      // regardless.
      if (stbtt_FindGlyphIndex(&f->info_->info, static_cast<int>(cp)) != 0 || cp == 32)
        f->glyphs_[cp] = g;
    }
  }
  stbtt_PackEnd(&pc);
  atlas->pixels.resize(top_down.size());
  for (int y = 0; y < kSize; ++y)
    std::copy_n(top_down.begin() + static_cast<std::ptrdiff_t>(y) * kSize, kSize,
                atlas->pixels.begin() + static_cast<std::ptrdiff_t>(kSize - 1 - y) * kSize);
  f->atlas_ = std::move(atlas);
  // Without a question mark in the font, missing_ keeps its default value.
  if (auto it = f->glyphs_.find('?'); it != f->glyphs_.end()) f->missing_ = it->second;
  return f;
}

std::vector<std::string> Font::DefaultSearchPaths() {
  const std::string dir = "/usr/share/fonts/truetype/dejavu/";
  return {dir + "DejaVuSans-Bold.ttf", dir + "DejaVuSans.ttf",
          dir + "DejaVuSansCondensed-Bold.ttf"};
}

// The search runs once, even with several threads calling. A file that fails to load is logged and
// the next is tried; if none loads, every call returns null, which callers must handle.
std::shared_ptr<Font> Font::Default() {
  static std::once_flag once;
  static std::shared_ptr<Font> font;
  std::call_once(once, [] {
    for (const std::string& p : DefaultSearchPaths()) {
      // With an error code, a path that cannot be checked is skipped instead of throwing.
      std::error_code ec;
      if (!std::filesystem::exists(p, ec)) continue;
      try {
        font = Load(p);
        return;
      } catch (const std::exception& e) {
        Log::Error(e.what());
      }
    }
    Log::Error("no UI font found (looked for " + DefaultSearchPaths().front() +
               " and others): text is not drawn");
  });
  return font;
}

const Glyph& Font::GetGlyph(uint32_t codepoint) const {
  auto it = glyphs_.find(codepoint);
  return it != glyphs_.end() ? it->second : missing_;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
  return scale_ * static_cast<float>(stbtt_GetCodepointKernAdvance(
                      &info_->info, static_cast<int>(a), static_cast<int>(b)));
}

// Malformed input never stops decoding: a bad byte yields U+FFFD and decoding resumes at the next
// byte. U+FFFD is outside the baked ranges, so it draws as the missing glyph.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;  // continuation bytes
    uint32_t cp = c;
    if (c >= 0x80) {
      if ((c >> 5) == 6) {
        n = 1, cp = c & 0x1F;
      } else if ((c >> 4) == 14) {
        n = 2, cp = c & 0x0F;
      } else if ((c >> 3) == 30) {
        n = 3, cp = c & 0x07;
      } else {
        // Too large for the n < 4 test below, so a stray continuation or invalid lead byte is
        // rejected.
        n = 99;
      }
    }
    // Checks that the whole sequence is present before reading it, so a lead byte at the very end
    // is rejected.
    bool ok = n == 0 || (n < 4 && i + n < s.size());
    for (size_t k = 1; ok && k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc >> 6) == 2;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

}  // namespace engine::ui
