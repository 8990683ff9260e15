// Field proposals on a flat page's shapes, named after their printed labels.

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "quarn_forms/detect.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::detect {

namespace {

// In these rectangles y grows upwards: y0 is the bottom edge and y1 the top.
double width(const Rect& r) { return r.x1 - r.x0; }
double height(const Rect& r) { return r.y1 - r.y0; }
double centre(const Rect& r) { return (r.y0 + r.y1) / 2; }
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Also true for empty text, so callers have to test the length themselves.
bool only_underscores(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '_'; });
}

bool is_underscore_run(const Word& w) { return w.text.size() >= 3 && only_underscores(w.text); }

std::string join(const std::vector<const Word*>& words) {
  std::string out;
  for (const Word* w : words) {
    if (!out.empty()) out += ' ';
    out += w->text;
  }
  return out;
}

// strong_order ranks every double, NaN included, so the sorts get the consistent ordering they
// require.
bool before_by_x0(const Word* a, const Word* b) { return std::strong_order(a->rect.x0, b->rect.x0) < 0; }

// The names in use, where a name also stands for every field below it: a
// new field named like an existing field's parent, or below an existing
// terminal field, would merge into the other, so both count as taken.
class UsedNames {
 public:
  explicit UsedNames(std::span<const std::string> taken) : names_(taken.begin(), taken.end()) {}

  // Checks the name, its parents and its descendants. With "a.b" in use, "a" and "a.b.c" are taken
  // while "a.c" and "a.bc" are free.
  bool taken(const std::string& name) const {
    if (names_.contains(name)) return true;
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      if (names_.contains(name.substr(0, dot))) return true;
    const std::string below = name + ".";
    auto it = names_.lower_bound(below);
    return it != names_.end() && it->starts_with(below);
  }
  void add(std::string name) { names_.insert(std::move(name)); }

 private:
  std::set<std::string> names_;
};

// A label word whose centre lies near the field's centre line.
std::vector<const Word*> beside(std::span<const Word> words, const Rect& rect) {
  // Low fields are treated as 10 high, so the tolerance is at least 7; a height of 20 gives 14.
  const double tolerance = 0.7 * std::max(height(rect), 10.0);
  std::vector<const Word*> out;
  for (const auto& w : words)
    if (std::abs(centre(w.rect) - centre(rect)) < tolerance) out.push_back(&w);
  return out;
}

// Follows the words rightwards until a gap of more than 24, counting the gap after the field
// itself. For a box ending at 20 and words at 25 to 50, 55 to 80 and 120 to 150, the first two are
// taken, as 120 lies beyond 104.
std::string label_right(std::span<const Word> words, const Rect& rect) {
  std::vector<const Word*> near;
  for (const Word* w : beside(words, rect))
    if (w->rect.x0 >= rect.x1 - 1 && w->rect.x0 - rect.x1 < 200) near.push_back(w);
  std::stable_sort(near.begin(), near.end(), before_by_x0);
  std::vector<const Word*> taken;
  double edge = rect.x1;
  for (const Word* w : near) {
    if (w->rect.x0 > edge + 24) break;
    taken.push_back(w);
    edge = w->rect.x1;
  }
  return clean(join(taken));
}

// Walks leftwards from the nearest word, which may be almost 250 away; the limit of 24 applies
// only between words. An underscore word ends the label, since what lies beyond it belongs to
// another blank.
std::string label_left(std::span<const Word> words, const Rect& rect) {
  std::vector<const Word*> near;
  for (const Word* w : beside(words, rect))
    if (w->rect.x1 <= rect.x0 + 1 && rect.x0 - w->rect.x1 < 250) near.push_back(w);
  std::stable_sort(near.begin(), near.end(), before_by_x0);
  std::vector<const Word*> taken;
  double edge = rect.x0;
  for (auto it = near.rbegin(); it != near.rend(); ++it) {
    const Word* w = *it;
    if (!taken.empty() && w->rect.x1 < edge - 24) break;
    if (w->text.empty() || only_underscores(w->text)) break;
    taken.push_back(w);
    edge = w->rect.x0;
  }
  std::reverse(taken.begin(), taken.end());
  return clean(join(taken));
}

// The line of words nearest above the field.
std::string label_above(std::span<const Word> words, const Rect& rect) {
  std::vector<const Word*> near;
  for (const auto& w : words)
    if (w.rect.y0 >= rect.y1 - 1 && w.rect.y0 - rect.y1 < 24 && w.rect.x0 < rect.x1 && w.rect.x1 > rect.x0 - 4)
      near.push_back(&w);
  if (near.empty()) return {};
  // Among the words just above, the lowest centre marks the nearest line, and words within 3 of it
  // are kept. The negated test also drops a centre that is NaN.
  double lowest = std::numeric_limits<double>::infinity();
  for (const Word* w : near) lowest = std::min(lowest, centre(w->rect));
  std::erase_if(near, [&](const Word* w) { return !(centre(w->rect) - lowest <= 3); });
  std::stable_sort(near.begin(), near.end(), before_by_x0);
  return clean(join(near));
}

}  // namespace

// Rectangles must share more than 1 unit on both axes, so neighbours that touch do not clash: 0 to
// 100 and 99.5 to 200 count as apart.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x1 - 1 > b.x0 && a.x0 < b.x1 - 1 && a.y0 < b.y1 - 1 && a.y1 - 1 > b.y0;
}

// Keeps letters, numbers, "-" and "/", and turns each run of anything else into one space: "Name
// (first):" becomes "Name first". Points go too, so a label cannot introduce a level into a field
// name.
std::string clean(std::string_view text) {
  std::u32string chars = quarn_platform::utf8::decode_lossy(text);
  for (auto& c : chars) {
    const bool keep = c == U'-' || c == U'/' || (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    if (!keep) c = U' ';
  }
  std::u32string joined;
  std::size_t i = 0;
  while (i < chars.size()) {
    while (i < chars.size() && chars[i] == U' ') ++i;
    if (i == chars.size()) break;
    if (!joined.empty()) joined += U' ';
    while (i < chars.size() && chars[i] != U' ') joined += chars[i++];
  }
  // The limit counts code points, not bytes, so no character is cut in half. The cut may leave a
  // space at the end, which is removed next.
  if (joined.size() > 40) joined.resize(40);
  while (!joined.empty() && joined.back() == U' ') joined.pop_back();
  return quarn_platform::utf8::encode(joined);
}

// Words above the field are used only if nothing usable stands to its left.
std::string label_for(std::span<const Word> words, const Rect& rect, bool right) {
  if (right) return label_right(words, rect);
  std::string label = label_left(words, rect);
  if (label.empty()) label = label_above(words, rect);
  return label;
}

// The passes run in order of priority, as a proposal overlapping an earlier one is dropped:
// underscore runs, combs, check boxes, large boxes, then lines.
std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> occupied,
                              std::span<const std::string> taken) {
  // Underscore runs are kept apart so that they neither name a field nor count as text printed
  // inside one.
  std::vector<Word> labels;
  std::vector<const Word*> underscores;
  for (const auto& w : words)
    if (is_underscore_run(w)) underscores.push_back(&w);
    else labels.push_back(w);
  auto covers_label = [&](const Rect& r) {
    return std::any_of(labels.begin(), labels.end(), [&](const Word& w) { return overlaps(r, w.rect); });
  };

  std::vector<Candidate> found;
  // `rect` becomes the field, while `label_rect` is where the label search starts; they differ for
  // large boxes.
  auto propose = [&](CandidateKind kind, const Rect& rect, const Rect& label_rect, bool right) {
    auto clashes = [&](const Rect& other) { return overlaps(rect, other); };
    if (std::any_of(occupied.begin(), occupied.end(), clashes)) return;
    if (std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return clashes(c.rect); })) return;
    found.push_back(Candidate{kind, label_for(labels, label_rect, right), rect});
  };

  for (const Word* w : underscores) {
    const Rect& r = w->rect;
    // The field stands on the bottom of the run and is taller than it: a height of 10 gives 14,
    // and a height of 20 is capped at 22.
    const Rect rect{r.x0, r.y0, r.x1, r.y0 + std::clamp(1.4 * std::max(height(r), 10.0), 12.0, 22.0)};
    propose(TextKind{}, rect, rect, false);
  }

  // Rows of equal small boxes, chained left to right.
  std::vector<const Rect*> cells;
  for (const auto& b : shapes.boxes)
    if (within(width(b), 5, 30) && within(height(b), 8, 40) && width(b) <= 1.2 * height(b)) cells.push_back(&b);
  auto follows = [](const Rect& first, const Rect& second) {
    return std::abs(second.x0 - first.x1) <= 1 && std::abs(second.y0 - first.y0) <= 0.5 &&
           std::abs(second.y1 - first.y1) <= 0.5 && std::abs(width(second) - width(first)) <= 0.5;
  };
  for (const Rect* cell : cells) {
    // A cell with a neighbour on its left is skipped, so each chain starts at its leftmost cell.
    if (std::any_of(cells.begin(), cells.end(), [&](const Rect* c) { return follows(*c, *cell); })) continue;
    std::vector<const Rect*> chain{cell};
    while (chain.size() < cells.size()) {
      auto next = std::find_if(cells.begin(), cells.end(), [&](const Rect* c) { return follows(*chain.back(), *c); });
      if (next == cells.end()) break;
      chain.push_back(*next);
    }
    // A single cell is no comb; it may still become a check box in the next pass.
    if (chain.size() < 2) continue;
    const Rect rect{chain.front()->x0, chain.front()->y0, chain.back()->x1, chain.front()->y1};
    if (covers_label(rect)) continue;
    // Proposed before the check boxes, so the cells of a row overlap the comb and are not offered
    // one by one.
    propose(CombKind{static_cast<std::uint32_t>(chain.size())}, rect, rect, false);
  }

  for (const auto& b : shapes.boxes) {
    const double w = width(b), h = height(b);
    // Nearly square only: 10 by 12 passes with a deviation of about 0.17, while 15 by 12 reaches
    // 0.25 and is rejected.
    if (within(w, 5, 20) && within(h, 5, 20) && std::abs(w / h - 1) < 0.25) propose(CheckBoxKind{}, b, b, true);
  }

  for (const auto& b : shapes.boxes) {
    // A box with text printed in it is a heading or a filled cell rather than a blank.
    if (width(b) < 40 || !within(height(b), 12, 60) || covers_label(b)) continue;
    propose(TextKind{}, Rect{b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1}, b, false);
  }

  for (const auto& l : shapes.lines) {
    if (l.x1 - l.x0 < 40) continue;
    // The field sits on the line, 16 high and starting 1 above it.
    const Rect rect{l.x0, l.y0 + 1, l.x1, l.y0 + 17};
    if (covers_label(rect)) continue;
    propose(TextKind{}, rect, rect, false);
  }

  // Reading order: rows from the top (a centre more than 8 points below the
  // row's first starts the next row), then left to right.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return std::strong_order(centre(a.rect), centre(b.rect)) > 0;
  });
  std::vector<std::pair<std::size_t, Candidate>> rows;
  double reference = std::numeric_limits<double>::infinity();
  std::size_t row = 0;
  for (auto& c : found) {
    // Compared with the first centre of the row, not the previous one, so a slow drift cannot join
    // rows: for 700, 695 and 690 the third starts a new row, being below 692.
    if (centre(c.rect) < reference - 8) {
      ++row;
      reference = centre(c.rect);
    }
    rows.emplace_back(row, std::move(c));
  }
  // Fields in one row were sorted by centre until here, so a slight height difference could still
  // put a right one before a left one.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return std::strong_order(a.second.rect.x0, b.second.rect.x0) < 0;
  });

  UsedNames used(taken);
  std::vector<Candidate> out;
  out.reserve(rows.size());
  for (auto& [r, c] : rows) {
    const bool labelled = !c.name.empty();
    const std::string base = labelled ? c.name : std::holds_alternative<CheckBoxKind>(c.kind) ? "Check Box" : "Text";
    // A label is used as it is, then with 2, 3 and so on: Name, Name2, Name3. Unlabelled fields
    // are numbered from the start: Text1, Text2.
    std::string choice = labelled ? base : base + "1";
    for (std::uint64_t counter = 1; used.taken(choice);) choice = base + std::to_string(++counter);
    // Reserved at once, so that later candidates in reading order see it as taken.
    used.add(choice);
    c.name = std::move(choice);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace quarn_forms::detect
