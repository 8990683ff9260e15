#include "font_builder.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fonts_test {

namespace {

using Buf = std::vector<std::uint8_t>;

void be16(Buf& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void be32(Buf& b, std::uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}

std::uint32_t tag(const char* t) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint8_t(t[3]);
}

Buf cmap_table(const FontSpec& s) {
  Buf sub;
  if (!s.groups13.empty()) {
    be16(sub, 13);
    be16(sub, 0);
    be32(sub, 16 + 12 * static_cast<std::uint32_t>(s.groups13.size()));
    be32(sub, 0);
    be32(sub, static_cast<std::uint32_t>(s.groups13.size()));
    for (const auto& g : s.groups13) {
      for (auto v : g) be32(sub, v);
    }
  } else if (s.cmap_encoding == 10) {
    be16(sub, 12);
    be16(sub, 0);
    be32(sub, 16 + 12 * static_cast<std::uint32_t>(s.cmap.size()));
    be32(sub, 0);
    be32(sub, static_cast<std::uint32_t>(s.cmap.size()));
    for (auto [c, g] : s.cmap) {
      be32(sub, c);
      be32(sub, c);
      be32(sub, g);
    }
  } else {
    // Format 4 with one segment per mapping, plus the final 0xFFFF one.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> m(s.cmap.begin(), s.cmap.end());
    const std::uint16_t segs = static_cast<std::uint16_t>(m.size() + 1);
    be16(sub, 4);
    be16(sub, 16 + 8 * segs);
    be16(sub, 0);
    be16(sub, segs * 2);
    be16(sub, 0);
    be16(sub, 0);
    be16(sub, 0);
    for (auto& [c, g] : m) be16(sub, c);
    be16(sub, 0xFFFF);
    be16(sub, 0);
    for (auto& [c, g] : m) be16(sub, c);
    be16(sub, 0xFFFF);
    for (auto& [c, g] : m) be16(sub, (g - c) & 0xFFFF);
    be16(sub, 1);
    for (std::size_t i = 0; i < segs; ++i) be16(sub, 0);
  }
  Buf t;
  be16(t, 0);
  be16(t, 1);
  be16(t, s.cmap_platform);
  be16(t, s.cmap_encoding);
  be32(t, 12);
  t.insert(t.end(), sub.begin(), sub.end());
  return t;
}

Buf name_table(const FontSpec& s) {
  Buf records, storage;
  for (const auto& n : s.names) {
    Buf str;
    if (n.platform == 1) {
      str.assign(n.text.begin(), n.text.end());
    } else {
      // ASCII and two-byte characters are enough for the tests.
      for (std::size_t i = 0; i < n.text.size(); ++i) {
        auto c = static_cast<std::uint8_t>(n.text[i]);
        if (c < 0x80) {
          be16(str, c);
        } else {
          std::uint32_t cp = (c & 0x1F) << 6 | (static_cast<std::uint8_t>(n.text[i + 1]) & 0x3F);
          be16(str, cp);
          ++i;
        }
      }
    }
    be16(records, n.platform);
    be16(records, n.encoding);
    be16(records, n.language);
    be16(records, n.id);
    be16(records, static_cast<std::uint32_t>(str.size()));
    be16(records, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), str.begin(), str.end());
  }
  Buf t;
  be16(t, 0);
  be16(t, static_cast<std::uint32_t>(s.names.size()));
  be16(t, static_cast<std::uint32_t>(6 + records.size()));
  t.insert(t.end(), records.begin(), records.end());
  t.insert(t.end(), storage.begin(), storage.end());
  return t;
}

}  // namespace

std::vector<std::uint8_t> build_font(const FontSpec& s) {
  std::vector<std::pair<std::uint32_t, Buf>> tables;
  const std::uint16_t n = s.glyph_count;

  Buf glyf, loca;
  for (std::uint16_t g = 0; g < n; ++g) {
    be32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (g != 0 && g + 1 != n) {
      // Squares side by side, each a closed contour of on-curve points.
      const std::uint16_t contours = s.squares_per_glyph, per = s.points_per_square;
      be16(glyf, contours);
      be16(glyf, 0);
      be16(glyf, 0);
      be16(glyf, 100u * contours);
      be16(glyf, 100);
      for (std::uint16_t c = 0; c < contours; ++c) be16(glyf, (c + 1u) * per - 1);
      be16(glyf, 0);  // no instructions
      const std::uint32_t points = std::uint32_t{contours} * per;
      for (std::uint32_t p = 0; p < points; ++p) glyf.push_back(0x01);  // on curve, word coordinates
      // x deltas then y deltas, walking each square's corners.
      std::vector<std::pair<int, int>> pts;
      for (std::uint16_t c = 0; c < contours; ++c) {
        for (std::uint16_t k = 0; k < per; ++k) {
          const int corner = k % 4;
          const int x = c * 100 + (corner == 1 || corner == 2 ? 80 : 10) + k / 4;
          const int y = corner >= 2 ? 90 : 0;
          pts.emplace_back(x, y);
        }
      }
      int px = 0, py = 0;
      for (auto [x, y] : pts) {
        be16(glyf, static_cast<std::uint16_t>(x - px));
        px = x;
      }
      for (auto [x, y] : pts) {
        be16(glyf, static_cast<std::uint16_t>(y - py));
        py = y;
      }
      while (glyf.size() % 4) glyf.push_back(0);
    }
  }
  be32(loca, static_cast<std::uint32_t>(glyf.size()));

  if (s.with_head) {
    Buf head;
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);           // checksum adjustment
    be32(head, 0x5F0F3CF5);  // magic
    be16(head, 0);
    be16(head, s.units_per_em);
    for (int i = 0; i < 16; ++i) head.push_back(0);  // dates
    be16(head, 0);
    be16(head, static_cast<std::uint16_t>(-200));
    be16(head, 1000);
    be16(head, 900);
    be16(head, 0);
    be16(head, 8);
    be16(head, 2);
    be16(head, 1);  // long loca
    be16(head, 0);
    tables.emplace_back(tag("head"), head);
  }
  Buf hhea;
  be32(hhea, 0x00010000);
  be16(hhea, 800);
  be16(hhea, static_cast<std::uint16_t>(-200));
  be16(hhea, 0);
  be16(hhea, 1000);
  for (int i = 0; i < 11; ++i) be16(hhea, 0);
  be16(hhea, n);
  tables.emplace_back(tag("hhea"), hhea);
  Buf hmtx;
  for (std::uint16_t g = 0; g < n; ++g) {
    be16(hmtx, g < s.advances.size() ? s.advances[g] : 500);
    be16(hmtx, 0);
  }
  tables.emplace_back(tag("hmtx"), hmtx);
  Buf maxp;
  be32(maxp, 0x00010000);
  be16(maxp, n);
  for (int i = 0; i < 13; ++i) be16(maxp, s.squares_per_glyph * s.points_per_square + 8);
  tables.emplace_back(tag("maxp"), maxp);
  if (s.with_cmap) tables.emplace_back(tag("cmap"), cmap_table(s));
  if (s.with_glyf) {
    tables.emplace_back(tag("glyf"), glyf);
    tables.emplace_back(tag("loca"), loca);
  }
  if (s.with_cff) tables.emplace_back(tag("CFF "), Buf{1, 0, 4, 1});
  if (!s.glyph_names.empty()) {
    Buf post;
    be32(post, 0x00020000);
    for (int i = 0; i < 28; ++i) post.push_back(0);  // angle, underline, pitch, memory
    be16(post, n);
    for (std::uint16_t g = 0; g < n; ++g) be16(post, static_cast<std::uint16_t>(258 + std::min<std::size_t>(g, s.glyph_names.size() - 1)));
    for (const auto& name : s.glyph_names) {
      post.push_back(static_cast<std::uint8_t>(name.size()));
      post.insert(post.end(), name.begin(), name.end());
    }
    tables.emplace_back(tag("post"), post);
  }
  tables.emplace_back(tag("name"), name_table(s));
  if (s.fs_type) {
    Buf os2(96, 0);
    os2[1] = 4;  // version 4
    os2[8] = static_cast<std::uint8_t>(*s.fs_type >> 8);
    os2[9] = static_cast<std::uint8_t>(*s.fs_type);
    os2[88] = 0x02;  // cap height 700
    os2[89] = 0xBC;
    tables.emplace_back(tag("OS/2"), os2);
  }
  if (s.fvar_length) tables.emplace_back(tag("fvar"), Buf(s.fvar_length, 0));
  if (s.gsub_length) tables.emplace_back(tag("GSUB"), Buf(s.gsub_length, 0));
  for (std::size_t i = 0; i < s.extra_tables; ++i) {
    tables.emplace_back(tag("zzzz") - static_cast<std::uint32_t>(i), Buf(4, 0));
  }
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return a.first < b.first; });

  Buf out;
  be32(out, s.version);
  be16(out, static_cast<std::uint32_t>(tables.size()));
  be16(out, 0);
  be16(out, 0);
  be16(out, 0);
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  Buf body;
  for (auto& [t, data] : tables) {
    be32(out, t);
    be32(out, 0);
    be32(out, offset + static_cast<std::uint32_t>(body.size()));
    be32(out, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    while (body.size() % 4) body.push_back(0);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void clear_fs_type(std::vector<std::uint8_t>& f) {
  const std::size_t count = std::size_t{f[4]} << 8 | f[5];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (std::equal(f.begin() + at, f.begin() + at + 4, "OS/2")) {
      const std::size_t offset = std::size_t{f[at + 8]} << 24 | std::size_t{f[at + 9]} << 16 |
                                 std::size_t{f[at + 10]} << 8 | f[at + 11];
      f[offset + 8] = 0;
      f[offset + 9] = 0;
    }
  }
}

}  // namespace fonts_test
