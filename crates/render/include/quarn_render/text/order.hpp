#pragma once
// Lines of a text flow and the order of glyphs inside one line: a Seg is a
// run of glyphs that forms one output line, possibly with further runs merged
// into it (text stamped over text, raised and lowered marks).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_render/text.hpp"

namespace quarn_render::text::order {

// What layout reads of a glyph: its box in the flow's frame and its text,
// which stays owned by the caller's glyph list for the length of the call.
struct Glyph {
  Rect rect{};
  std::string_view text;
};

struct SegExtra {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

struct Seg {
  std::size_t start = 0;
  std::size_t end = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::unique_ptr<SegExtra> extra;
  float size = 0;  // largest glyph height seen: the line's font-size estimate

  Rect box() const { return {x0, y0, x1, y1}; }
  // Grows the seg by one glyph box of height `height`; raised and lowered
  // marks widen it without stretching its vertical extent.
  void extend_box(Rect box, float height);
  void merge(Seg other);
};

struct Row {
  std::size_t start = 0, end = 0;
  std::size_t range_start = 0;
  std::size_t first = 0;
  float x0 = 0, x1 = 0;
};

struct Unit {
  std::size_t start = 0, end = 0;
  std::size_t key = 0;
  float x = 0;
};

// Work lists reused for every seg of one layout call.
struct Scratch {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (glyph, range)
  std::vector<std::size_t> parents;
  std::vector<std::vector<std::size_t>> members;
  std::vector<Row> rows;
  std::vector<Unit> units;
  std::vector<std::size_t> thin;
  std::vector<float> gaps;
  std::vector<std::size_t> sequence;
  std::vector<std::size_t> breaks;
  std::vector<std::size_t> out;
  std::vector<bool> out_spaces;
  std::vector<std::uint8_t> kinds;  // per sequence entry: what its text holds
  void clear();
};

// Whether box S (height hs) is a raised or lowered mark of box R (size sR).
// Asked for nearly every glyph of a line, so defined here to be inlined.
inline bool is_script_position(const Rect& s, float hs, const Rect& r, float sr) {
  const float cs = (s[1] + s[3]) / 2, cr = (r[1] + r[3]) / 2;
  if (cs < cr) {
    const float d = cr - cs;
    return 0.12f * sr <= d && d < 0.7f * sr && r[3] - s[3] >= 0.15f * sr && s[3] > r[1] + 0.25f * sr;
  }
  const float d = cs - cr;
  return 0.12f * sr <= d && d < 0.5f * sr && s[3] > r[3] && r[3] > s[1] + 0.5f * hs && s[1] >= r[1] - 0.2f * hs;
}

inline bool is_script(const Rect& s, float hs, const Rect& r, float sr) {
  const float ws = s[2] - s[0];
  const bool size_ok = hs >= 0.45f * sr && ws < 3 * sr && (hs < 0.9f * sr || (hs <= sr && ws < r[2] - r[0]));
  return size_ok && is_script_position(s, hs, r, sr);
}

// The glyph sequence of one seg with overlapping merged runs kept apart;
// break glyphs (starts of runs that overlap an earlier run) go to
// scratch.breaks.
void place_glyphs(const std::vector<Glyph>& kept, const Seg& seg, Scratch& scratch);

// Sequence (positions in `kept`) and one word-space flag per entry, with
// right-to-left lines turned into logical order.
void order_seg(const std::vector<Glyph>& kept, const Seg& seg, Scratch& scratch,
               std::vector<std::size_t>& sequence, std::vector<bool>& spaces);

}  // namespace quarn_render::text::order
