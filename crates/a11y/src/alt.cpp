/*
 * Reads the figures out of a tagged PDF's structure tree, measures where each is painted on its
 * page, and changes a figure's alternate text. for_each_element walks the tree and hands page and
 * parent down to the tags, standard maps custom tag names through the role map, and marks and
 * mcids turn a tag's /K into marked-content ids. figures joins these: it gathers the wanted ids by
 * page, interprets each such page once with a FigureBoxes device, and merges the boxes back per
 * figure. set_alt lets check_figure confirm the target before it stores a changed copy of the
 * dictionary.
 */
#include "quarn_a11y/alt.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"
#include "text_util.hpp"

namespace quarn_a11y::alt {

using quarn_cos::object::ObjectPtr;

std::string AltError::message() const {
  switch (kind_) {
    case Kind::NoTags:
      return "the document has no tags";
    case Kind::NotFigure:
      return fmt::format("object {} is not a figure", num_);
    case Kind::TooMuchContent:
      return "the page has more content than can be edited";
    case Kind::Cos:
      // cos_ may be unset even for this kind, so the text falls back to an empty string.
      return cos_ ? cos_->message() : std::string();
  }
  return {};
}

namespace {

constexpr std::array<std::string_view, 57> kStandard{"Document",   "DocumentFragment",
                                                     "Part",       "Art",
                                                     "Sect",       "Div",
                                                     "BlockQuote", "Caption",
                                                     "TOC",        "TOCI",
                                                     "Index",      "NonStruct",
                                                     "Private",    "Aside",
                                                     "Title",      "FENote",
                                                     "P",          "H",
                                                     "H1",         "H2",
                                                     "H3",         "H4",
                                                     "H5",         "H6",
                                                     "L",          "LI",
                                                     "Lbl",        "LBody",
                                                     "Table",      "TR",
                                                     "TH",         "TD",
                                                     "THead",      "TBody",
                                                     "TFoot",      "Span",
                                                     "Quote",      "Note",
                                                     "Reference",  "BibEntry",
                                                     "Code",       "Link",
                                                     "Annot",      "Ruby",
                                                     "RB",         "RT",
                                                     "RP",         "Warichu",
                                                     "WT",         "WP",
                                                     "Figure",     "Formula",
                                                     "Form",       "Sub",
                                                     "Em",         "Strong",
                                                     "Artifact"};

// Bounds the number of tags visited, so a huge tree can't keep the walk going without end.
constexpr std::size_t kMaxElements = 1'000'000;

}  // namespace

bool is_standard(std::string_view type) {
  // A linear, case-sensitive search: "figure" is not a standard type, "Figure" is.
  for (auto s : kStandard)
    if (s == type) return true;
  return false;
}

// Accepts both number kinds, so an id written as a real still counts; a name, string or null gives
// nothing.
std::optional<std::int64_t> number(const Object& object) {
  if (object.kind() != Object::Kind::Integer && object.kind() != Object::Kind::Real) return std::nullopt;
  return object.as_int();
}

std::optional<Dict> tree_root(const Document& doc) {
  auto root = doc.trailer.get("Root");
  // The catalog has to be an indirect object here, while /StructTreeRoot below may be direct or a
  // reference. The dictionary is returned as a copy, so it is a snapshot that later edits to the
  // document don't change.
  if (!root || !root->is_ref()) return std::nullopt;
  auto ref = *root->as_ref();
  ObjectPtr catalog = doc.get(ref);
  const Dict* cat = catalog->dict_or_stream_dict();
  if (!cat) return std::nullopt;
  const Object* str = cat->get("StructTreeRoot");
  if (!str) return std::nullopt;
  ObjectPtr value = doc.resolve(*str);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// A missing or ill-typed /RoleMap gives an empty map, and standard then returns custom names as
// they are.
Dict role_map(const Document& doc, const Dict& root) {
  const Object* rm = root.get("RoleMap");
  if (!rm) return {};
  ObjectPtr value = doc.resolve(*rm);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return {};
}

std::vector<Element> elements(const Document& doc) {
  std::vector<Element> out;
  // Collects the walk into a list, in the order for_each_element visits, each entry with its own
  // copy of the dictionary.
  for_each_element(doc, [&](const Dict& dict, ObjRef reference, std::uint64_t depth,
                            const std::optional<ObjRef>& page, const std::optional<ObjRef>& parent) {
    out.push_back({dict, reference, depth, page, parent});
  });
  return out;
}

void for_each_element(const Document& doc,
                      const std::function<void(const Dict& dict, ObjRef reference, std::uint64_t depth,
                                               const std::optional<ObjRef>& page,
                                               const std::optional<ObjRef>& parent)>& visit) {
  auto root = tree_root(doc);
  if (!root) return;
  const Object* k = root->get("K");
  if (!k) return;

  // Work still to do: a /K value with what it inherits. page is the nearest /Pg above it, parent
  // the nearest tag above it that is an indirect object, and depth counts such tags only.
  struct Entry {
    Object value;
    std::optional<ObjRef> page;
    std::optional<ObjRef> parent;
    std::uint64_t depth = 0;
  };
  // An explicit stack instead of recursion, so a deeply nested tree can't exhaust the call stack.
  std::vector<Entry> stack;
  stack.push_back({*k, std::nullopt, std::nullopt, 0});
  std::unordered_set<ObjRef> visited;
  // Stops at the largest value instead of wrapping round to zero.
  auto deeper = [](std::uint64_t d) { return d == std::numeric_limits<std::uint64_t>::max() ? d : d + 1; };

  std::size_t seen = 0;
  while (!stack.empty()) {
    if (seen > kMaxElements) break;
    // The entry is moved out before anything is pushed, because a push may reallocate the stack
    // while value is still being read.
    Entry entry = std::move(stack.back());
    stack.pop_back();
    const Object& value = entry.value;
    if (auto ref = value.as_ref()) {
      // Each reference is followed once. This ends cycles, and a tag listed in two places is
      // reported only where the walk meets it first.
      if (!visited.insert(*ref).second) continue;
      ObjectPtr object = doc.get(*ref);
      const Dict* dict = object->dict_or_stream_dict();
      // What a reference leads to counts only if it is a dictionary with /S. Marked-content
      // references, object references and arrays kept as their own objects end here.
      if (!dict || !dict->contains("S")) continue;
      // A tag's own /Pg wins over the inherited one and is passed on to its kids.
      std::optional<ObjRef> page = dict->reference("Pg");
      if (!page) page = entry.page;
      // The kids are pushed before the tag is visited, but popped only in later rounds, so a
      // parent is still reported before its children.
      if (const Object* kids = dict->get("K")) stack.push_back({*kids, page, *ref, deeper(entry.depth)});
      ++seen;
      visit(*dict, *ref, entry.depth, page, entry.parent);
    } else if (const auto* array = value.as_array()) {
      // Pushed from last to first, so that the stack gives the items back in document order: for
      // [A B], B goes in first and A comes out first.
      for (auto it = array->rbegin(); it != array->rend(); ++it)
        stack.push_back({*it, entry.page, entry.parent, entry.depth});
    } else if (const Dict* dict = value.as_dict(); dict && dict->contains("S")) {
      // A tag written directly inside /K has no object number and so is not reported. Its kids are
      // still walked, with its /Pg, but they keep the parent and depth of the indirect tag above
      // it.
      std::optional<ObjRef> page = dict->reference("Pg");
      if (!page) page = entry.page;
      if (const Object* kids = dict->get("K")) stack.push_back({*kids, page, entry.parent, entry.depth});
    }
  }
}

std::string standard(const Document& doc, const Dict& role_map, std::string_view type) {
  std::string current(type);
  // The step limit ends a role map that runs in a circle, such as A to B to A. A normal chain is
  // short: with /Pic mapped to /Figure, "Pic" takes one step and the next round returns "Figure".
  for (int steps = 0; steps < 12; ++steps) {
    // Checked before the role map is read, so an entry that remaps a standard name has no effect.
    if (is_standard(current)) return current;
    const Object* entry = role_map.get(current);
    if (!entry) return current;
    ObjectPtr value = doc.resolve(*entry);
    auto next = value->as_name();
    // An entry that is not a name, or that maps a type to itself, leads nowhere, so the last name
    // reached is the answer.
    if (!next || *next == current) return current;
    current = std::string(*next);
  }
  return current;
}

namespace {

// A marked-content reference's id on its own page or the inherited one.
void marked_reference(const Dict& d, const std::optional<ObjRef>& inherited, bool skip_streams,
                      std::vector<MarkRef>& out) {
  if (d.name("Type") != "MCR") return;
  // Content with /Stm lies in a stream other than the page's own, so callers that handle only page
  // content leave it out.
  if (skip_streams && d.contains("Stm")) return;
  const Object* m = d.get("MCID");
  if (!m) return;
  auto id = number(*m);
  if (!id) return;
  std::optional<ObjRef> page = d.reference("Pg");
  // The page may still be empty when neither the reference nor the tags above it name one; callers
  // have to handle that.
  out.push_back({page ? page : inherited, *id});
}

// Bounds the items taken from one /K by marks and by has_child_structure; past it, the rest is
// ignored.
constexpr std::size_t kMaxKidSteps = 1'000'000;

}  // namespace

// Lists the marked content of a /K value together with the page of each piece. A bare integer
// takes the page passed in, while a marked-content reference may name its own. Child tags give
// nothing, as they lack /Type /MCR, so the result covers the tag's direct content only.
std::vector<MarkRef> marks(const Document& doc, const Object& k, const std::optional<ObjRef>& page,
                           bool skip_streams) {
  std::vector<MarkRef> out;
  auto one = [&](const Object& item) {
    if (item.kind() == Object::Kind::Integer) {
      out.push_back({page, *item.as_int()});
    } else if (const Dict* d = item.as_dict()) {
      marked_reference(*d, page, skip_streams, out);
    } else if (item.is_ref()) {
      // One reference is resolved, and only a dictionary behind it counts; an integer or array
      // stored as its own object adds nothing.
      ObjectPtr value = doc.resolve(item);
      if (const Dict* d = value->dict_or_stream_dict()) marked_reference(*d, page, skip_streams, out);
    }
  };
  // Nested arrays are walked as they lie, never through references, so the
  // walk ends with the value.
  if (const auto* array = k.as_array()) {
    // The stack points into k itself, which stays unchanged during the walk, so nothing is copied.
    // The reversed pushes keep document order.
    std::vector<const Object*> stack;
    for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(&*it);
    std::size_t steps = 0;
    while (!stack.empty() && ++steps <= kMaxKidSteps) {
      const Object* item = stack.back();
      stack.pop_back();
      if (const auto* inner = item->as_array()) {
        for (auto it = inner->rbegin(); it != inner->rend(); ++it) stack.push_back(&*it);
      } else {
        one(*item);
      }
    }
  } else {
    one(k);
  }
  return out;
}

// Unlike marks, this resolves each item, so an id held as its own object counts, and it reports no
// page. figures relies on that, as it looks for each id on the figure's own page.
std::vector<std::int64_t> mcids(const Document& doc, const Dict& element) {
  std::vector<std::int64_t> out;
  const Object* k = element.get("K");
  if (!k) return out;
  // Only the items of /K itself: a nested array, or a /K that refers to an
  // array, lists nothing directly. A marked-content reference counts by its
  // /MCID alone, wherever its /Pg or /Stm put the content.
  auto one = [&](const Object& item) {
    ObjectPtr value = doc.resolve(item);
    if (value->kind() == Object::Kind::Integer) {
      out.push_back(*value->as_int());
    } else if (const Dict* d = value->dict_or_stream_dict(); d && d->name("Type") == "MCR") {
      if (const Object* m = d->get("MCID"))
        if (auto id = number(*m)) out.push_back(*id);
    }
  };
  if (const auto* array = k->as_array())
    for (const auto& item : *array) one(item);
  else
    one(*k);
  return out;
}

// True as soon as one item of /K is a dictionary with /S, written directly or by reference. Nested
// direct arrays are searched, an array behind a reference is not, and child tags are not descended
// into, as one is enough. The order of the search doesn't matter, so items are pushed as they
// come.
bool has_child_structure(const Document& doc, const Object& k) {
  std::vector<const Object*> stack{&k};
  std::size_t steps = 0;
  while (!stack.empty() && ++steps <= kMaxKidSteps) {
    const Object* item = stack.back();
    stack.pop_back();
    if (const Dict* d = item->as_dict()) {
      if (d->contains("S")) return true;
    } else if (const auto* array = item->as_array()) {
      for (const auto& i : *array) stack.push_back(&i);
    } else if (item->is_ref()) {
      ObjectPtr value = doc.resolve(*item);
      if (const Dict* d = value->dict_or_stream_dict(); d && d->contains("S")) return true;
    }
  }
  return false;
}

// Reads the id from the operands of a BDC: the tag, then either an inline dictionary or a name to
// look up in the page's property lists. "/Span <</MCID 3>> BDC" gives 3; "/Span /MC0 BDC" gives
// the /MCID of the entry MC0 in properties, which page_properties supplies.
std::optional<std::int64_t> bdc_mcid(const Document& doc, const Dict& properties,
                                     std::span<const Object> operands) {
  if (operands.size() < 2) return std::nullopt;
  const Object& second = operands[1];
  std::optional<Dict> props;
  if (auto name = second.as_name()) {
    const Object* entry = properties.get(*name);
    if (!entry) return std::nullopt;
    ObjectPtr value = doc.resolve(*entry);
    if (const Dict* d = value->dict_or_stream_dict()) props = *d;
  } else if (const Dict* d = second.as_dict()) {
    props = *d;
  }
  if (!props) return std::nullopt;
  const Object* m = props->get("MCID");
  if (!m) return std::nullopt;
  return number(*m);
}

// Follows /Resources and then /Properties of the page dictionary given, resolving each step. No
// inherited /Resources is looked up here, so it has to be in that dictionary already.
Dict page_properties(const Document& doc, const Dict& page) {
  const Object* res = page.get("Resources");
  if (!res) return {};
  ObjectPtr resources = doc.resolve(*res);
  const Dict* r = resources->dict_or_stream_dict();
  if (!r) return {};
  const Object* p = r->get("Properties");
  if (!p) return {};
  ObjectPtr props = doc.resolve(*p);
  if (const Dict* d = props->dict_or_stream_dict()) return *d;
  return {};
}

quarn_cos::Buffer page_content_within(const Document& doc, const Dict& page,
                                      quarn_cos::budget::DecodeBudget& budget) {
  quarn_cos::Buffer out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  for (auto& decoded : budget.decode_contents(doc, *contents)) {
    // A stream that can't be decoded is skipped, and the rest of the content is still returned.
    if (!decoded) continue;
    out.insert(out.end(), decoded->begin(), decoded->end());
    // The space keeps the last token of one stream apart from the first of the next: "0 0 m"
    // followed by "5 5 l" would otherwise read as "0 0 m5 5 l".
    out.push_back(' ');
  }
  return out;
}

// Tells a document without tags apart from an object that is no figure. The role map is applied,
// so a custom type that leads to Figure passes. The dictionary returned is a copy, and changing it
// doesn't change the document.
std::expected<Dict, AltError> check_figure(const Document& doc, std::uint32_t num, std::uint16_t generation) {
  auto root = tree_root(doc);
  if (!root) return std::unexpected(AltError::no_tags());
  Dict map = role_map(doc, *root);
  ObjectPtr object = doc.get(num, generation);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(AltError::not_figure(num));
  auto s = dict->name("S");
  if (!s || standard(doc, map, *s) != "Figure") return std::unexpected(AltError::not_figure(num));
  return *dict;
}

namespace {

// Grows `box` by the point or box; a NaN coordinate loses to the other value.
double lower(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
double upper(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}
// The first box is taken as it is, and later ones only widen it: [0 0 10 10] grown by the point
// (20, 5) becomes [0 0 20 10]. A point is passed as a box whose two corners are equal.
void grow(std::optional<Box>& box, const Box& by) {
  if (!box) {
    box = by;
    return;
  }
  (*box)[0] = lower((*box)[0], by[0]);
  (*box)[1] = lower((*box)[1], by[1]);
  (*box)[2] = upper((*box)[2], by[2]);
  (*box)[3] = upper((*box)[3], by[3]);
}

// One open marked-content section. mcid is set only when the id is wanted, and rect stays empty
// until something is painted in the section or in one nested in it.
struct Mark {
  std::optional<std::int64_t> mcid;
  std::optional<Box> rect;
};

Box box_of(const std::array<double, 4>& b) {
  return Box{b[0], b[1], b[2], b[3]};
}

// The boxes painted under the wanted MCIDs of a page's own content: paths
// by their points (a "c" curve by its end point; "v" and "y" curves add no
// point), inline images by their unit square, and what "Do" draws as the
// page's resources name it, forms by their bounding box (without walking
// into them) and any other object by the unit square. What is painted inside
// other marked content counts for the sections around it.
class FigureBoxes : public quarn_content::Device {
 public:
  // Only references and a pointer are kept, so the document, the resources and the id set must
  // outlive the device.
  FigureBoxes(const Document& doc, const Dict* xobjects, const std::set<std::int64_t>& wanted)
      : doc_(doc), xobjects_(xobjects), wanted_(wanted) {}

  // The interpreter hands a painted path with every curve as a full curve;
  // which of them were "c" is told by the operators that built it, in
  // order.
  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState& state) override {
    using quarn_content::OpCode;
    switch (quarn_content::op_code(op.name)) {
      case OpCode::c:
        // A flag is added only when the operator has its full set of numbers, to keep the flags in
        // step with the curves that path() counts.
        if (op.nums(6)) curve_is_c_.push_back(true);
        break;
      case OpCode::v:
      case OpCode::y:
        if (op.nums(4)) curve_is_c_.push_back(false);
        break;
      case OpCode::Do:
        // Outside wanted sections nothing is measured, which saves resolving the object.
        if (counted_ > 0)
          if (auto box = drawn_box(op, state.ctm)) grow_innermost(*box);
        break;
      default:
        break;
    }
  }

  void begin_marked(const quarn_content::Marked& m) override {
    std::optional<std::int64_t> mcid;
    // Only a BDC carries properties; a BMC leaves the id empty.
    if (m.bdc && m.properties)
      if (const Object* value = m.properties->get("MCID")) mcid = number(*value);
    if (mcid && wanted_.contains(*mcid)) {
      marks_.push_back({mcid, std::nullopt});
      ++counted_;
    } else {
      // Unwanted sections are pushed too, so that each end_marked closes the section it belongs
      // to. What they paint is passed outwards: a wanted section 3 that holds a plain /Span gets
      // the Span's box when the Span closes.
      marks_.push_back({});
    }
  }
  void end_marked(const quarn_content::Marked&, std::size_t) override { close(); }

  void path(const quarn_content::PathPaint& p) override {
    // The flags are taken and cleared before the early returns below. Otherwise a path that isn't
    // measured would leave its flags behind for the next one.
    std::vector<bool> curve_is_c = std::move(curve_is_c_);
    curve_is_c_.clear();
    // "n" ends a path without painting it, as after a clip, so it adds no area.
    if (quarn_content::op_code(p.op.name) == quarn_content::OpCode::n) return;
    if (counted_ == 0 || marks_.empty()) return;
    const auto add = [&](double x, double y) {
      // Points are mapped through the current matrix, so the boxes are in page space whatever
      // scaling is active.
      auto at = p.state.ctm.apply(x, y);
      grow(marks_.back().rect, Box{at[0], at[1], at[0], at[1]});
    };
    std::size_t curve = 0;
    using Kind = quarn_content::Segment::Kind;
    for (const auto& s : p.path.segments) {
      switch (s.kind) {
        case Kind::Move:
        case Kind::Line:
          add(s.p[0][0], s.p[0][1]);
          break;
        case Kind::Curve:
          // A curve without a recorded flag counts as a "c" and adds its end point. Control points
          // are not used, so a box can be smaller than the bulge of a curve.
          if (curve >= curve_is_c.size() || curve_is_c[curve]) add(s.p[2][0], s.p[2][1]);
          ++curve;
          break;
        case Kind::Rect: {
          const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
          // All four corners are needed, since under a rotated matrix two opposite ones don't span
          // the box. A negative width or height needs no special case either.
          add(x, y), add(x + w, y), add(x, y + h), add(x + w, y + h);
          break;
        }
        case Kind::Close:
          break;
      }
    }
  }
  // What "Do" draws is measured before the interpreter reaches it.
  void image(const quarn_content::ImageDraw& d) override {
    // Only inline images are taken here; one drawn by "Do" was already counted in before() and
    // would otherwise be measured twice.
    if (d.inline_dict && counted_ > 0) grow_innermost(box_of(d.state.ctm.bbox({0, 0, 1, 1})));
  }
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  // Closes what the content left open.
  std::map<std::int64_t, Box> finish() {
    while (!marks_.empty()) close();
    // Moves the result out, so this is called once, after the page has run.
    return std::move(boxes_);
  }

 private:
  // Only an object that the resources hold by reference is drawn; a form
  // counts by the numbers of its /BBox, whatever else that array holds, and
  // only when there are four of them.
  std::optional<Box> drawn_box(const quarn_content::Op& op, const quarn_content::Matrix& ctm) const {
    if (op.operands.empty() || !xobjects_) return std::nullopt;
    auto name = op.operands.front().as_name();
    if (!name) return std::nullopt;
    const Object* entry = xobjects_->get(*name);
    if (!entry || !entry->is_ref()) return std::nullopt;
    ObjectPtr object = doc_.resolve(*entry);
    const Dict* dict = object->is_stream() ? object->dict_or_stream_dict() : nullptr;
    // An image fills the unit square of its own space: under the matrix [100 0 0 50 20 30] its box
    // is [20 30 120 80].
    if (!dict || dict->name("Subtype") != "Form") return box_of(ctm.bbox({0, 0, 1, 1}));
    auto bbox = quarn_cos::held::array_in_place(doc_, dict->get("BBox"));
    if (!bbox) return std::nullopt;
    std::vector<double> corners;
    for (const auto& item : *bbox) {
      ObjectPtr value = doc_.resolve(item);
      if (auto x = value->as_f64(); x && std::isfinite(*x)) corners.push_back(*x);
      // A fifth number already rules the form out, so a long array isn't read to its end.
      if (corners.size() > 4) return std::nullopt;
    }
    if (corners.size() != 4) return std::nullopt;
    quarn_content::Matrix matrix;
    if (auto m = quarn_cos::held::array_in_place(doc_, dict->get("Matrix")))
      if (auto parsed = quarn_content::Matrix::from_operands(*m)) matrix = *parsed;
    // The form's own /Matrix applies first and then the matrix in force at the "Do", which takes
    // the /BBox into page space.
    return box_of(matrix.then(ctm).bbox({corners[0], corners[1], corners[2], corners[3]}));
  }
  void grow_innermost(const Box& by) {
    if (!marks_.empty()) grow(marks_.back().rect, by);
  }
  void close() {
    if (marks_.empty()) return;
    Mark mark = std::move(marks_.back());
    marks_.pop_back();
    // Counted down before the early return below, as a section that painted nothing was still
    // counted when it opened.
    if (mark.mcid && counted_ > 0) --counted_;
    if (!mark.rect) return;
    if (mark.mcid) {
      // The same id may be opened several times on a page; the boxes are merged, not replaced.
      auto it = boxes_.find(*mark.mcid);
      std::optional<Box> merged;
      if (it != boxes_.end()) merged = it->second;
      grow(merged, *mark.rect);
      boxes_[*mark.mcid] = *merged;
    }
    // Hands the box to the section around it, wanted or not, so that it reaches an outer wanted
    // section once those in between have closed.
    if (!marks_.empty()) grow(marks_.back().rect, *mark.rect);
  }

  const Document& doc_;
  const Dict* xobjects_;  // the page's /XObject; none when it has none
  const std::set<std::int64_t>& wanted_;
  // For each curve of the path being built, whether a "c" made it.
  std::vector<bool> curve_is_c_;
  std::vector<Mark> marks_;
  std::uint64_t counted_ = 0;  // wanted sections open
  std::map<std::int64_t, Box> boxes_;
};

// The boxes painted under each of the page's figure MCIDs.
std::map<std::int64_t, Box> page_boxes(const Document& doc, const Dict& page,
                                       const std::set<std::int64_t>& wanted) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto resources = quarn_cos::held::dict_in_place(doc, page.get("Resources"));
  // xobjects holds the dictionary that the device points to, so it is declared before the device
  // and outlives it.
  quarn_cos::held::HeldDict xobjects;
  if (resources) xobjects = quarn_cos::held::dict_in_place(doc, resources->get("XObject"));
  FigureBoxes device(doc, xobjects.get(), wanted);
  quarn_content::Interpreter interpreter(doc, device, budget);
  interpreter.run_page(page);
  return device.finish();
}

}  // namespace

// Lists the figures in tree order. One without a known page is still listed, but with no page and
// no box, and one whose content paints nothing measurable has a page but no box.
std::vector<Figure> figures(const Document& doc) {
  std::vector<Figure> out;
  auto root = tree_root(doc);
  if (!root) return out;
  Dict map = role_map(doc, *root);
  auto pages = quarn_model::pages(doc);
  std::unordered_map<ObjRef, std::size_t> page_index;
  for (std::size_t i = 0; i < pages.size(); ++i) page_index[pages[i].id] = i;

  struct Selected {
    // Points into all, which must therefore not change while the selection is in use.
    const Element* element;
    std::optional<std::size_t> page;
    // (page index, MCID) of each piece of its marked content.
    std::vector<std::pair<std::size_t, std::int64_t>> ids;
  };
  auto all = elements(doc);
  std::vector<Selected> selected;
  // Ids are gathered for all figures first, so a page with ten figures is interpreted once and not
  // ten times.
  std::map<std::size_t, std::set<std::int64_t>> wanted;
  for (const auto& e : all) {
    auto s = e.dict.name("S");
    if (!s || standard(doc, map, *s) != "Figure") continue;
    Selected sel{&e, std::nullopt, {}};
    if (e.page)
      if (auto it = page_index.find(*e.page); it != page_index.end()) sel.page = it->second;
    // The figure's box is measured on its own page: every MCID it lists is
    // looked for in that page's content.
    if (sel.page)
      for (const std::int64_t id : mcids(doc, e.dict)) {
        sel.ids.emplace_back(*sel.page, id);
        wanted[*sel.page].insert(id);
      }
    selected.push_back(std::move(sel));
  }

  std::map<std::size_t, std::map<std::int64_t, Box>> boxes;
  for (const auto& [page, ids] : wanted)
    if (page < pages.size() && !ids.empty()) boxes[page] = page_boxes(doc, pages[page].dict, ids);

  for (const auto& sel : selected) {
    Figure f;
    f.reference = sel.element->reference;
    f.page = sel.page;
    if (const Object* a = sel.element->dict.get("Alt")) {
      ObjectPtr alt = doc.resolve(*a);
      // Stays unset when /Alt is absent or not a string, which keeps a missing text apart from an
      // empty one.
      if (const auto* s = alt->as_string()) f.alt = s->to_text();
    }
    for (const auto& [page, id] : sel.ids)
      if (auto it = boxes.find(page); it != boxes.end())
        if (auto b = it->second.find(id); b != it->second.end()) grow(f.rect, b->second);
    // A figure with several pieces of content ends up with the one box that encloses them all.
    out.push_back(std::move(f));
  }
  return out;
}

// Replaces the alternate text, or removes it when text is absent, empty or only white space. Other
// entries of the figure are kept.
std::expected<void, AltError> set_alt(Document& doc, std::uint32_t num, std::uint16_t generation,
                                      const std::optional<std::string>& text) {
  if (auto figure = check_figure(doc, num, generation); !figure) return std::unexpected(figure.error());
  std::string trimmed = text ? std::string(detail::trim_space(*text)) : std::string();
  ObjectPtr object = doc.get(num, generation);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(AltError::cos(quarn_cos::CosError::not_dictionary({num, generation})));
  Dict updated = *dict;
  if (trimmed.empty()) {
    updated.remove("Alt");
  } else {
    updated.set("Alt", Object(quarn_cos::object::PdfString::text(trimmed)));
  }
  Object stored;
  // A figure object that is a stream stays one: only its dictionary is replaced and its data is
  // carried over.
  if (const auto* stream = object->as_stream()) {
    auto copy = *stream;
    copy.dict = std::move(updated);
    stored = Object(std::move(copy));
  } else {
    stored = Object(std::move(updated));
  }
  if (auto r = doc.set_existing(num, generation, std::move(stored)); !r)
    return std::unexpected(AltError::cos(r.error()));
  return {};
}

}  // namespace quarn_a11y::alt
