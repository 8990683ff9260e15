#include "quarn_audit/audit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "quarn_audit/annots.hpp"
#include "quarn_audit/cover.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page.hpp"
#include "quarn_model/colour.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_audit {

namespace {

using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_edit::text::TextLine;
using Box = quarn_edit::text::interp::Box;
using Rgb = std::array<double, 3>;

// The cover walk follows forms no further than the text reader does, so a
// form the reader leaves unread is one the walk refuses.
static_assert(kMaxForms <= quarn_edit::text::lines::kFormsPerReading);
static_assert(kMaxFormDepth <= quarn_edit::text::lines::kFormNesting);

constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kNoView = 32;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

bool white(const quarn_platform::utf8::Step& step) {
  return step.valid && quarn_edit::text::interp::is_white(step.cp);
}

// Trimmed of Unicode White_Space at both ends.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    auto step = quarn_platform::utf8::decode(s, begin);
    if (!white(step)) break;
    begin += step.len;
  }
  while (end > begin) {
    auto step = quarn_platform::utf8::decode_before(s, end);
    if (!white(step)) break;
    end -= step.len;
  }
  return s.substr(begin, end - begin);
}

bool starts_white(std::string_view s) {
  return !s.empty() && white(quarn_platform::utf8::decode(s, 0));
}
bool ends_white(std::string_view s) {
  return !s.empty() && white(quarn_platform::utf8::decode_before(s, s.size()));
}

// Width times height, a negative side counting as 0 (so does NaN).
double area(const Box& b) {
  return std::fmax(0.0, b[2] - b[0]) * std::fmax(0.0, b[3] - b[1]);
}

// The overlapping area; fmin and fmax pass over a NaN corner.
double overlap(const Box& b, const Rect& r) {
  const double w = std::fmax(0.0, std::fmin(b[2], r.x1) - std::fmax(b[0], r.x0));
  const double h = std::fmax(0.0, std::fmin(b[3], r.y1) - std::fmax(b[1], r.y0));
  return w * h;
}

double luminance(const Rgb& c) {
  auto linear = [](double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

std::uint64_t line_weight(const std::vector<TextLine>& lines) {
  std::uint64_t w = 0;
  for (const auto& line : lines)
    w = sat_add(w, std::max<std::uint64_t>({line.word_boxes.size(), line.runs.size(), 1}));
  return w;
}

// Whether the line was drawn before the paint position (stream, op). Text
// and a box drawn by the same form share the position of the page's Do,
// and neither is before the other. The line's content stream is numbered
// by its /Contents entry; `streams_before` turns that into the paint
// positions' count of streams.
bool drawn_before(const TextLine& line, const std::vector<std::size_t>& streams_before, std::size_t stream,
                  std::size_t op) {
  auto [entry, first] = line.first_paint_pos();
  const std::size_t line_stream = entry < streams_before.size() ? streams_before[entry]
                                  : streams_before.empty()      ? 0
                                                                : streams_before.back();
  return std::pair(line_stream, first) < std::pair(stream, op);
}

class Page {
 public:
  Page(std::size_t index, const std::vector<TextLine>& lines, std::uint64_t& report,
       std::vector<AuditFinding>& out)
      : index_(index), lines_(lines), weight_(line_weight(lines)), report_(report), out_(out) {}

  // Compares one cover with the page's lines; `counts` says whether a line
  // that the cover hides is taken.
  template <class Counts>
  std::expected<void, AuditError> compare(const Rect& rect, FindingKind kind, Counts counts) {
    if (!charge(weight_)) return std::unexpected(AuditError::compare_budget());
    std::string text;
    for (const auto& line : lines_) {
      if (!counts(line) || !covers(rect, line)) continue;
      if (!charge(line.text.size() / 16)) return std::unexpected(AuditError::compare_budget());
      if (!text.empty()) text.push_back(' ');
      covered_words(rect, line, text);
    }
    if (trim(text).empty()) return {};
    report_ = sat_add(report_, sat_add(text.size(), 72));
    if (report_ > kMaxReportSize) return std::unexpected(AuditError::report_budget());
    out_.push_back({std::move(text), index_, rect, kind});
    return {};
  }

 private:
  bool charge(std::uint64_t n) {
    cost_ = sat_add(cost_, n);
    return cost_ <= kMaxCompareCost;
  }

  std::size_t index_;
  const std::vector<TextLine>& lines_;
  std::uint64_t weight_;
  std::uint64_t cost_ = 0;
  std::uint64_t& report_;
  std::vector<AuditFinding>& out_;
};

// The annotations of the page that act as covers, in /Annots order.
std::expected<std::vector<AnnotationCover>, AuditError> annotation_covers(
    const quarn_cos::document::Document& document, const Dict& page) {
  std::vector<AnnotationCover> out;
  const Object* value = page.get("Annots");
  if (!value) return out;
  const auto annots = quarn_cos::held::array_in_place(document, *value);
  if (!annots) return std::unexpected(AuditError::malformed_annots());
  for (const Object& entry : *annots) {
    const auto dict = quarn_cos::held::dict_in_place(document, entry);
    if (!dict) continue;
    auto rect = quarn_model::rect(document, dict->get("Rect"));
    if (!rect) continue;
    auto kind = subtype(document, *dict);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == "Redact") {
      out.push_back({AnnotationCover::Redact{*rect}});
      continue;
    }
    if (*kind != "Square") continue;
    // Judged by its flags, opacity and interior colour alone: its
    // appearance stream is not read.
    if (const Object* f = dict->get("F"))
      if (auto bits = annots::flags(document, *f); bits && (*bits & (kHidden | kNoView))) continue;
    if (const Object* ca = dict->get("CA")) {
      const auto opacity = quarn_cos::held::resolve_in_place(document, *ca);
      const bool number =
          opacity && (opacity->kind() == Object::Kind::Integer || opacity->kind() == Object::Kind::Real);
      if (number && !(*opacity->as_f64() >= 1)) continue;
    }
    auto fill = annotation_color(document, *dict);
    if (!fill) continue;
    out.push_back({AnnotationCover::Square{*fill, *rect}});
  }
  return out;
}

}  // namespace

std::string_view kind_id(FindingKind kind) {
  return kind == FindingKind::UnappliedMark ? "unapplied-mark" : "covered-text";
}

bool covers(const Rect& rect, const TextLine& line) {
  double areas = 0, overlaps = 0;
  bool touched = false;
  for (const auto& box : line.word_boxes) {
    const double a = area(box), o = overlap(box, rect);
    if (a > 0 && o / a >= 0.5) return true;
    areas += a;
    overlaps += o;
    if (o > 0) touched = true;
  }
  if (areas > 0 && overlaps / areas >= 0.4) return true;
  const double bounds = area(line.rect);
  return bounds > 0 && overlap(line.rect, rect) / bounds >= 0.4 && (line.word_boxes.empty() || touched);
}

void covered_words(const Rect& rect, const TextLine& line, std::string& out) {
  // Whole words, each taken when the rectangle touches one of its glyphs.
  std::string words;
  bool any = false;
  std::size_t last = 0;
  std::size_t start = 0;
  const auto& boxes = line.word_boxes;
  for (std::size_t k = 0; k < line.runs.size(); ++k) {
    const auto& run = line.runs[k];
    const std::size_t end = run.boxes_end;
    const bool valid = end >= start && end <= boxes.size();
    bool hit = false;
    if (valid)
      for (std::size_t i = start; i < end && !hit; ++i) hit = overlap(boxes[i], rect) > 0;
    start = end;
    if (!hit || trim(run.text).empty()) continue;
    if (any && (k != last + 1 || run.space_before) && !ends_white(words) && !starts_white(run.text))
      words.push_back(' ');
    words += run.text;
    any = true;
    last = k;
  }
  const std::string_view chosen = line.runs.size() <= 1 || !any ? std::string_view(line.text) : words;
  out += trim(chosen);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<Rgb> annotation_color(const quarn_cos::document::Document& document, const Dict& annotation) {
  const auto ic = quarn_cos::held::array_entry(document, annotation, "IC");
  if (!ic) return std::nullopt;
  std::vector<double> v;
  for (const Object& element : *ic) {
    const auto item = quarn_cos::held::resolve_in_place(document, element);
    if (!item || (item->kind() != Object::Kind::Integer && item->kind() != Object::Kind::Real))
      return std::nullopt;
    const double x = *item->as_f64();
    if (!std::isfinite(x)) return std::nullopt;
    v.push_back(std::clamp(x, 0.0, 1.0));
  }
  return quarn_model::colour::to_rgb(v);
}

std::expected<std::vector<AuditFinding>, AuditError> audit_redactions(
    const quarn_cos::document::Document& document) {
  std::vector<AuditFinding> findings;
  std::uint64_t report = 0;
  const auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = pages[i];
    // A form the text reader's limits keep it from reading is left unread
    // there; the cover walk below follows forms under the same limits, and
    // fails closed, so such a page never passes as clean.
    auto lines = quarn_edit::text::lines::glyph_text_lines(document, page);
    if (!lines)
      return std::unexpected(AuditError::page(static_cast<std::uint64_t>(i) + 1, lines.error().message()));
    auto painted = cover::page_covers(document, page);
    if (!painted) return std::unexpected(painted.error());
    auto streams = cover::streams_before(document, page);
    if (!streams) return std::unexpected(streams.error());
    Page compare(i, *lines, report, findings);
    for (const auto& c : *painted) {
      auto done = compare.compare(c.rect, FindingKind::CoveredText, [&](const TextLine& line) {
        return drawn_before(line, *streams, c.stream, c.op) && contrast_ratio(c.fill, line.color) < 3;
      });
      if (!done) return std::unexpected(done.error());
    }
    auto annotations = annotation_covers(document, page.dict);
    if (!annotations) return std::unexpected(annotations.error());
    for (const auto& a : *annotations) {
      std::expected<void, AuditError> done;
      if (const auto* square = std::get_if<AnnotationCover::Square>(&a.value))
        // Annotations are drawn above the page content: paint order is moot.
        done = compare.compare(square->rect, FindingKind::CoveredText, [&](const TextLine& line) {
          return contrast_ratio(square->fill, line.color) < 3;
        });
      else
        done = compare.compare(std::get<AnnotationCover::Redact>(a.value).rect, FindingKind::UnappliedMark,
                               [](const TextLine&) { return true; });
      if (!done) return std::unexpected(done.error());
    }
  }
  return findings;
}

}  // namespace quarn_audit
