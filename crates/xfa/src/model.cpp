/*
 * Reads colours, alignments, anchors and layouts from attribute text, and works out names, plain
 * text and saved values for the form model. The parsers share no state and differ in how they
 * treat text they don't know: colours and horizontal alignments come back as none, while anchors
 * and layouts fall back to a default. Numbering siblings goes through common_of, which reaches the
 * shared properties of any kind of node.
 */
#include "quarn_xfa/model.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "quarn_platform/split.hpp"
#include "text.hpp"

namespace quarn_xfa::model {

// Needs three numbers split by commas and scales them from 0-255 to 0-1, clamping what lies
// outside. "255,51,0" gives 1, 0.2 and 0, while "10,20" gives none because its second part has no
// comma after it. Text after a third comma is ignored.
std::optional<Color> Color::parse(std::string_view s) {
  double parts[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (at > s.size()) return std::nullopt;
    const std::size_t comma = s.find(',', at);
    if (comma == std::string_view::npos && i < 2) return std::nullopt;
    const std::string_view part =
        text::trim(s.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    const auto n = text::read_float(part);
    if (!n) return std::nullopt;
    parts[i] = std::isfinite(*n) ? std::clamp(*n / 255.0, 0.0, 1.0) : 0.0;
    at = comma == std::string_view::npos ? s.size() + 1 : comma + 1;
  }
  return Color{parts[0], parts[1], parts[2]};
}

std::optional<HAlign> HAlign::parse(std::optional<std::string_view> s) {
  if (!s) return std::nullopt;
  const std::string_view t = text::trim(*s);
  if (t == "left") return HAlign(Left);
  if (t == "center") return HAlign(Center);
  if (t == "right") return HAlign(Right);
  if (t == "justify" || t == "justifyAll") return HAlign(Justify);
  return std::nullopt;
}

// x and y are fractions, 0 at the left and top and 1 at the right and bottom. The start of the
// text sets y and its end sets x, so "middleCenter" gives 0.5 and 0.5 and "bottomRight" gives 1
// and 1.
Anchor Anchor::parse(std::optional<std::string_view> s) {
  if (!s) return {};
  const std::string_view t = text::trim(*s);
  if (t.size() < 5) return {};
  if (t.size() == 5) return {t == "Right" ? 1.0 : 0.0, 0.0};
  Anchor a;
  if (t.starts_with("middle")) a.y = 0.5;
  else if (t.starts_with("bottom")) a.y = 1;
  if (t.ends_with("Center")) a.x = 0.5;
  else if (t.ends_with("Right")) a.x = 1;
  return a;
}

Layout Layout::parse(std::optional<std::string_view> s) {
  if (!s) return Position;
  const std::string_view t = text::trim(*s);
  if (t == "tb") return Tb;
  if (t == "lr-tb") return LrTb;
  if (t == "rl-tb") return RlTb;
  if (t == "table") return Table;
  if (t == "row") return Row;
  return Position;
}

std::string RichText::plain() const {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += '\n';
    for (const Run& run : paragraphs[i].runs) out += run.text;
  }
  return out;
}

const Common& common_of(const Node& node) {
  return std::visit([](const auto& boxed) -> const Common& { return boxed->common; }, node);
}

Common& common_of(Node& node) {
  return std::visit([](auto& boxed) -> Common& { return boxed->common; }, node);
}

// Counts siblings separately by name, so the names A, B, A get 0, 0, 1. An unnamed node gets 0 and
// advances no count, which keeps the result as long as the list and in the same order.
SomIndices SomIndices::of(const std::vector<Node>& siblings) {
  SomIndices out;
  out.indices.reserve(siblings.size());
  std::map<std::string, std::uint32_t, std::less<>> counts;
  for (const Node& node : siblings) {
    const auto& name = common_of(node).name;
    if (!name) {
      out.indices.push_back(0);
      continue;
    }
    out.indices.push_back(counts[*name]++);
  }
  return out;
}

// Only choice lists map their text. A value that is already a saved one stays as it is; a shown
// one is swapped for the saved item at the same position. With items Red, Blue and saved items r,
// b, "Blue" becomes "b".
std::string Field::saved_value(std::string_view text) const {
  if (ui != UiKind::ChoiceList) return std::string(text);
  const auto map = [&](std::string_view v) -> std::string {
    if (save_items.empty()) return std::string(v);
    if (std::find(save_items.begin(), save_items.end(), v) != save_items.end()) return std::string(v);
    const auto shown = std::find(items.begin(), items.end(), v);
    if (shown != items.end()) {
      const auto j = static_cast<std::size_t>(shown - items.begin());
      // The saved list may be shorter than the shown one; an item without a partner is saved as
      // shown.
      if (j < save_items.size()) return save_items[j];
    }
    return std::string(v);
  };
  if (!multi_select) {
    for (std::string_view line : quarn_platform::split::lines(text)) {
      const std::string_view t = text::trim(line);
      if (!t.empty()) return map(t);
    }
    return map({});
  }
  // At least one value may be kept even when the field lists no items; otherwise the number of
  // items is the limit.
  const std::size_t cap = std::max<std::size_t>(items.size(), 1);
  std::vector<std::string> chosen;
  for (std::string_view line : quarn_platform::split::lines(text)) {
    const std::string_view t = text::trim(line);
    if (t.empty()) continue;
    std::string mapped = map(t);
    // Duplicates are compared after mapping, so a shown value and its saved form count as one
    // choice.
    if (std::find(chosen.begin(), chosen.end(), mapped) != chosen.end()) {
      if (chosen.size() >= items.size()) break;
      continue;
    }
    chosen.push_back(std::move(mapped));
    if (chosen.size() >= cap) break;
  }
  std::string out;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i > 0) out += '\n';
    out += chosen[i];
  }
  return out;
}

}  // namespace quarn_xfa::model
