/*
 * Lists a document's headings in structure tree order, each with its title, page index and level.
 * One half interprets a page's content and collects the text shown under each marked-content id.
 * The other, Walker, goes down the structure tree, gathers the ids below each heading and joins
 * their texts into a title, caching the texts of a page after their first use. Limits on calls,
 * depth, headings and text keep damaged or huge trees bounded; reaching one ends that part of the
 * work and keeps what was found.
 */
#include "quarn_a11y/headings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_model/page_tree.hpp"
#include "text_util.hpp"

namespace quarn_a11y::headings {

using quarn_content::Matrix;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

// q levels kept; deeper q/Q pairs leave the state as it is.
constexpr std::size_t kMaxSaved = 256;
// Counted in bytes and tested before a piece is added, so the text of an id can end slightly
// longer.
constexpr std::size_t kMaxIdText = 1023;

// Whether the pen moved far enough from where the id's last glyph ended to
// count as a word break, measured in the coming glyph's text space.
bool gap(const Matrix& trm, std::array<double, 2> last, std::array<double, 2> origin, double size,
         double scale) {
  double det = trm.a * trm.d - trm.b * trm.c;
  double terms = std::abs(trm.a * trm.d) + std::abs(trm.b * trm.c);
  // A matrix that squeezes the plane to a line, or nearly so, has no usable inverse. The bound is
  // relative to the products that make up the determinant, so small but sound scales aren't
  // refused.
  if (!std::isnormal(det) || std::abs(det) <= 1e-12 * terms) return true;
  double ox = origin[0] - last[0], oy = origin[1] - last[1];
  // Applies the inverse of the 2x2 part to the movement. The translation plays no role, as a
  // difference of two points is unaffected by it.
  double dx = (ox * trm.d - oy * trm.c) / det;
  double dy = (oy * trm.a - ox * trm.b) / det;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return true;
  // More than half the font size off the baseline is taken as a new line.
  if (std::abs(dy) > 0.5 * std::abs(size)) return true;
  double advance = size * scale;
  // With a negative size or scale, text advances the other way, so the sign is turned to make
  // forward positive.
  if (advance < 0) dx = -dx;
  // At size 10 and scale 1, a move of 2.5 forward is a break and 1.5 isn't. Backwards it takes
  // more than 10, so ordinary kerning doesn't split words.
  return dx > 0.2 * std::abs(advance) || dx < -std::abs(advance);
}

// Collects the text shown under each marked-content id of the page's own
// content.
class TextsByMcid : public quarn_content::Device {
 public:
  std::map<std::int64_t, std::string> out;

  void begin_marked(const quarn_content::Marked& m) override {
    // A section without an MCID of its own keeps the id around it, so text in a Span inside a
    // numbered section still counts for that number.
    std::optional<std::int64_t> id = current();
    if (m.bdc && m.properties)
      if (const Object* mcid = m.properties->get("MCID"))
        if (auto n = alt::number(*mcid)) id = n;
    marks_.push_back(id);
  }
  void end_marked(const quarn_content::Marked&, std::size_t) override {
    if (!marks_.empty()) marks_.pop_back();
  }
  // The page's own content only: what forms draw is not collected.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  void text(const quarn_content::TextRun& run) override {
    // Text under a missing font shows nothing that can be read back.
    if (!run.font || !run.font->found) return;
    auto id = current();
    if (!id) return;
    const auto& metrics = *run.font->metrics;
    const auto& ts = run.state.text;
    const Matrix& ctm = run.state.ctm;
    for (const auto& g : run.glyphs) {
      // The glyph's offset is applied first, then the text matrix, then the page's. Origins and
      // ends are thus in one space and can be compared across runs.
      Matrix trm = Matrix::translate(g.x, g.y).then(run.text_matrix).then(ctm);
      auto origin = trm.apply(0, 0);
      std::string& text = out[*id];
      if (text.size() <= kMaxIdText) {
        auto piece = metrics.unicode.text(g.code);
        if (piece && !piece->empty()) {
          auto end = ends_.find(*id);
          // A space is added only if neither side has one already and an earlier glyph of this id
          // left an end to measure from.
          if (!text.empty() && text.back() != ' ' && piece->front() != ' ' && end != ends_.end() &&
              gap(trm, end->second, origin, ts.size, ts.scaling))
            text += ' ';
          text += *piece;
        }
      }
      // Drops the entry that the lookup above created if no text came of it. The reference into
      // the map is dead after this, so nothing below may use it.
      if (text.empty()) out.erase(*id);
      // Noted for each glyph, also for unreadable ones and those past the length limit, so the
      // next gap is measured from where the pen really was.
      ends_[*id] = Matrix::translate(g.x + g.dx, g.y + g.dy).then(run.text_matrix).then(ctm).apply(0, 0);
    }
  }

 private:
  std::optional<std::int64_t> current() const { return marks_.empty() ? std::nullopt : marks_.back(); }

  std::vector<std::optional<std::int64_t>> marks_;
  // Kept per id, so content of another id drawn in between doesn't disturb the word breaks.
  std::map<std::int64_t, std::array<double, 2>> ends_;
};

}  // namespace

std::map<std::int64_t, std::string> mcid_texts(const Document& doc, const quarn_model::Page& page) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  TextsByMcid device;
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  quarn_content::Interpreter interpreter(doc, device, budget, options);
  interpreter.run_page(page.dict);
  return std::move(device.out);
}

}  // namespace quarn_a11y::headings

namespace quarn_a11y::headings {

namespace {

using quarn_cos::object::ObjRef;

constexpr std::uint64_t kMaxCalls = 1'000'000;
constexpr std::uint64_t kMaxWalkDepth = 256;
constexpr std::size_t kMaxHeadings = 10'000;
constexpr std::size_t kMaxTitleText = 1023;
constexpr std::size_t kTitleChars = 256;

// One marked-content id below a heading; the page is empty when no element on the way down named
// one.
struct MarkRef {
  std::optional<ObjRef> page;
  std::int64_t mcid;
};

// Good for a single run: the call count, the visited set and the results build up across the whole
// walk, and run moves the results out.
class Walker {
 public:
  explicit Walker(const Document& doc) : doc_(doc), pages_(quarn_model::pages(doc)) {
    for (std::size_t i = 0; i < pages_.size(); ++i) page_index_[pages_[i].id] = i;
  }

  std::vector<Heading> run(const Dict& root) {
    role_map_ = alt::role_map(doc_, root);
    if (const Object* k = root.get("K")) walk(*k, std::nullopt, 0, 0);
    return std::move(result_);
  }

 private:
  // Counts the call as well as testing the limits, so it has to be called exactly once on each
  // entry to walk or marks.
  bool stop(std::uint64_t depth) {
    ++calls_;
    return calls_ > kMaxCalls || depth > kMaxWalkDepth || result_.size() >= kMaxHeadings;
  }

  // The element's dictionary and reference, when the object is one.
  std::optional<std::pair<Dict, std::optional<ObjRef>>> element_of(const Object& object) {
    // The S entry, the structure type, is what makes a dictionary an element here. A direct one
    // has no reference to hand back.
    if (const Dict* d = object.as_dict()) {
      if (d->contains("S")) return std::pair{*d, std::optional<ObjRef>()};
      return std::nullopt;
    }
    if (auto ref = object.as_ref()) {
      ObjectPtr target = doc_.get(*ref);
      const Dict* d = target->dict_or_stream_dict();
      if (d && d->contains("S")) return std::pair{*d, std::optional<ObjRef>(*ref)};
    }
    return std::nullopt;
  }

  // The page and level are passed by value, so a change made for one element reaches its
  // descendants but not its siblings.
  void walk(const Object& object, std::optional<ObjRef> page, std::uint8_t level, std::uint64_t depth) {
    if (stop(depth)) return;
    if (const auto* array = object.as_array()) {
      for (const auto& item : *array) walk(item, page, level, depth + 1);
      return;
    }
    if (auto ref = object.as_ref())
      if (!visited_.insert(*ref).second) return;
    auto element = element_of(object);
    if (!element) return;
    const Dict& dict = element->first;
    if (auto pg = dict.reference("Pg")) page = pg;
    if (auto s = dict.name("S")) {
      std::string type = alt::standard(doc_, role_map_, *s);
      // A plain H takes its level from the Art, Part and Sect elements around it: inside a Sect
      // inside a Part it is 2, outside them all it is 1.
      if (type == "H") {
        heading(dict, element->second, page, std::max<std::uint8_t>(level, 1), depth);
        return;
      }
      // H1 to H6 state their level, so nesting is ignored. Both branches return without walking
      // the children, whose text goes into this heading's title.
      if (type.size() == 2 && type[0] == 'H' && type[1] >= '1' && type[1] <= '6') {
        heading(dict, element->second, page, static_cast<std::uint8_t>(type[1] - '0'), depth);
        return;
      }
      if ((type == "Art" || type == "Part" || type == "Sect") && level < 255) ++level;
    }
    if (const Object* k = dict.get("K")) walk(*k, page, level, depth + 1);
  }

  // Collects the ids below a heading in reading order. The nearest Pg on the way down wins, and a
  // marked-content reference may name its own.
  void marks(const Object& object, std::optional<ObjRef> page, std::uint64_t depth,
             std::vector<MarkRef>& out) {
    if (stop(depth)) return;
    if (auto ref = object.as_ref())
      if (!visited_.insert(*ref).second) return;
    if (object.kind() == Object::Kind::Integer) {
      out.push_back({page, *object.as_int()});
      return;
    }
    if (const auto* array = object.as_array()) {
      for (const auto& item : *array) marks(item, page, depth + 1, out);
      return;
    }
    if (const Dict* d = object.as_dict(); d && d->name("Type") == "MCR") {
      const Object* m = d->get("MCID");
      if (!m) return;
      auto id = alt::number(*m);
      if (!id) return;
      auto pg = d->reference("Pg");
      out.push_back({pg ? pg : page, *id});
      return;
    }
    auto element = element_of(object);
    if (!element) return;
    const Object* k = element->first.get("K");
    if (!k) return;
    auto pg = element->first.reference("Pg");
    marks(*k, pg ? pg : page, depth + 1, out);
  }

  // Blank text counts as missing, but other text is returned untrimmed, as the title has its
  // spacing cleaned later.
  std::optional<std::string> entry_text(const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return std::nullopt;
    ObjectPtr value = doc_.resolve(*v);
    const auto* s = value->as_string();
    if (!s) return std::nullopt;
    std::string text = s->to_text();
    if (detail::trim_space(text).empty()) return std::nullopt;
    return text;
  }

  // An index past the pages gets an empty entry. Returning a reference is sound because a std::map
  // doesn't move its entries when others are added.
  const std::map<std::int64_t, std::string>& texts_of(std::size_t index) {
    auto it = text_cache_.find(index);
    if (it == text_cache_.end()) {
      std::map<std::int64_t, std::string> texts;
      if (index < pages_.size()) texts = mcid_texts(doc_, pages_[index]);
      it = text_cache_.emplace(index, std::move(texts)).first;
    }
    return it->second;
  }

  void heading(const Dict& dict, std::optional<ObjRef> reference, std::optional<ObjRef> page,
               std::uint8_t level, std::uint64_t depth) {
    std::vector<MarkRef> refs;
    if (const Object* k = dict.get("K")) marks(*k, page, depth + 1, refs);
    // The page named on or above the heading comes first, then that of the first id that has one.
    // Without a listed page the heading is dropped, as it would have no place to lead to.
    std::optional<ObjRef> own = page;
    if (!own)
      for (const auto& r : refs)
        if (r.page) {
          own = r.page;
          break;
        }
    if (!own) return;
    auto listed = page_index_.find(*own);
    if (listed == page_index_.end()) return;
    const std::size_t index = listed->second;

    // ActualText stands in for the shown text, so the page's content needn't be read. Alt and T
    // are tried only when the marked text comes out empty.
    std::optional<std::string> title = entry_text(dict, "ActualText");
    if (!title) {
      std::string joined;
      std::size_t total = 0;
      for (const auto& r : refs) {
        // Tested before each piece, with one added per piece for the joining space; the piece that
        // crosses the limit is kept whole.
        if (total > kMaxTitleText) break;
        // An id whose page is unnamed or not listed is looked up on the heading's own page.
        std::size_t at = index;
        if (r.page)
          if (auto p = page_index_.find(*r.page); p != page_index_.end()) at = p->second;
        const auto& texts = texts_of(at);
        auto t = texts.find(r.mcid);
        if (t == texts.end()) continue;
        total += t->second.size() + 1;
        if (!joined.empty()) joined += ' ';
        joined += t->second;
      }
      std::string_view trimmed = detail::trim_space(joined);
      if (!trimmed.empty()) title = std::string(trimmed);
    }
    if (!title) title = entry_text(dict, "Alt");
    if (!title) title = entry_text(dict, "T");
    if (!title) return;
    // Spaces are collapsed before the cut to 256 characters, so runs of white space don't use up
    // the title's length.
    result_.push_back(
        {detail::first_chars(detail::single_spaced(*title), kTitleChars), index, reference, level});
  }

  const Document& doc_;
  std::vector<quarn_model::Page> pages_;
  std::unordered_map<ObjRef, std::size_t> page_index_;
  std::unordered_set<ObjRef> visited_;
  std::map<std::size_t, std::map<std::int64_t, std::string>> text_cache_;
  Dict role_map_;
  std::vector<Heading> result_;
  std::uint64_t calls_ = 0;
};

}  // namespace

// A document without a structure tree has no headings to offer, and its pages aren't read.
std::vector<Heading> headings(const Document& doc) {
  auto root = alt::tree_root(doc);
  if (!root) return {};
  Walker walker(doc);
  return walker.run(*root);
}

}  // namespace quarn_a11y::headings
