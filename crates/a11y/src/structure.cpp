/*
 * Walks the structure tree of a document and records where tables, lists, headings and alternate
 * text break the structure rules. run() connects two classes: Walker goes through the K entries
 * depth first with its own task stack, and Checks is told when an element opens and closes. Both
 * work on the open elements as a stack of frames; rules about parents and order are judged on
 * opening, those that need the whole subtree on closing. Checks keeps a limited number of findings
 * per rule, the earliest in document order, together with the full count.
 */
#include "quarn_a11y/structure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "quarn_a11y/alt.hpp"
#include "text_util.hpp"

namespace quarn_a11y::structure {

using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// Relies on the enum order: the rules from FiguresAltText to HeadingNesting must stay one unbroken
// block. A rule inserted between them counts as a structure rule even if no check here records it.
bool is_structure_rule(Rule rule) {
  auto v = static_cast<int>(rule);
  return v >= static_cast<int>(Rule::FiguresAltText) && v <= static_cast<int>(Rule::HeadingNesting);
}

std::optional<Dict> struct_root(const Document& doc) {
  return alt::tree_root(doc);
}

namespace {

enum class ElementKind : std::uint8_t {
  Figure,
  Formula,
  Table,
  RowGroup,
  TR,
  TH,
  TD,
  L,
  LI,
  Lbl,
  LBody,
  LabelParent,
  Heading,
  Other,
};

// Expects the name after role mapping. The second value is the heading level, 1 to 6, and 0 for
// all else; names such as "H" or "H7" end up as Other and so take no part in the heading check.
std::pair<ElementKind, std::uint8_t> classify(const std::string& t) {
  if (t == "Figure") return {ElementKind::Figure, 0};
  if (t == "Formula") return {ElementKind::Formula, 0};
  if (t == "Table") return {ElementKind::Table, 0};
  if (t == "THead" || t == "TBody" || t == "TFoot") return {ElementKind::RowGroup, 0};
  if (t == "TR") return {ElementKind::TR, 0};
  if (t == "TH") return {ElementKind::TH, 0};
  if (t == "TD") return {ElementKind::TD, 0};
  if (t == "L") return {ElementKind::L, 0};
  if (t == "LI") return {ElementKind::LI, 0};
  if (t == "Lbl") return {ElementKind::Lbl, 0};
  if (t == "LBody") return {ElementKind::LBody, 0};
  if (t == "Note" || t == "FENote" || t == "TOCI" || t == "BibEntry") return {ElementKind::LabelParent, 0};
  if (t.size() == 2 && t[0] == 'H' && t[1] >= '1' && t[1] <= '6')
    return {ElementKind::Heading, static_cast<std::uint8_t>(t[1] - '0')};
  return {ElementKind::Other, 0};
}

// Where an object sits below a root: the root and a path of K entries and
// array indexes, re-resolved on use instead of holding copies.
enum class StepKind : std::uint8_t { KEntry, Index };
struct Step {
  StepKind kind;
  std::size_t index = 0;
};
struct Loc {
  std::shared_ptr<const Object> root;
  std::vector<Step> steps;

  Loc with(Step step) const {
    Loc l{root, steps};
    l.steps.push_back(step);
    return l;
  }
  // Follows the path without resolving references, so a path covers direct objects alone; Walker
  // starts a new Loc at a referenced object. Gives null when a step doesn't fit, such as a missing
  // K or an index past the end. The pointer is good as long as root is held.
  const Object* locate() const {
    const Object* at = root.get();
    for (const auto& s : steps) {
      if (!at) return nullptr;
      if (s.kind == StepKind::KEntry) {
        const Dict* d = at->dict_or_stream_dict();
        at = d ? d->get("K") : nullptr;
      } else {
        const auto* a = at->as_array();
        at = a && a->size() > s.index ? &(*a)[s.index] : nullptr;
      }
    }
    return at;
  }
};

// Pages are held as index + 1 (0 for none) so the task stays plain data.
struct Visit {
  std::size_t page = 0;
  Loc loc;
  std::uint64_t depth = 0;
};
// Stands for the items of a K array that are still to come, so the task stack holds one entry for
// the array rather than one per item.
struct ArrayItems {
  std::size_t page = 0;
  Loc loc;
  std::size_t next = 0;
  std::size_t count = 0;
  std::uint64_t depth = 0;
};
struct Exit {};
using Task = std::variant<Visit, ArrayItems, Exit>;

// State of one open element. has_content and has_annotation come from its own direct kids, the
// inner_ flags are passed up from closed descendants, and inside_alt comes down from its
// ancestors. order numbers elements as they open, which gives findings their place in the
// document.
struct Frame {
  std::optional<std::size_t> page;
  std::string type_name;
  std::uint64_t order = 0;
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
  std::optional<ObjRef> element;
  ElementKind kind = ElementKind::Other;
  std::uint8_t level = 0;
  bool has_alt = false;
  bool inside_alt = false;
  bool has_summary = false;
  bool has_content = false;
  bool has_annotation = false;
  bool inner_content = false;
  bool inner_annotation = false;
};

// Columns from start up to but not including end that a cell from an earlier row covers for
// rows_left more rows.
struct Run {
  std::uint32_t start, end, rows_left;
};

std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max()
                                                           : a + b;
}

// Column grid of one open table. above holds the runs reaching into the current row, sorted and
// without overlap; current gathers those begun by its cells. cursor moves along above together
// with column, and as neither goes back within a row, a run is passed just once.
struct Table {
  bool rows_seen = false;
  std::uint32_t min_columns = 0, max_columns = 0;
  std::vector<Run> above;
  std::vector<Run> current;
  std::size_t frame_index = 0;
  std::uint32_t column = 0;
  std::size_t cursor = 0;
  bool has_header = false;

  // Moves `column` past the runs of earlier rows that cover it.
  void skip_covered() {
    while (cursor < above.size()) {
      const Run& r = above[cursor];
      if (r.end <= column) {
        ++cursor;
        continue;
      }
      if (column < r.start) break;
      column = r.end;
      ++cursor;
    }
  }

  // Puts a cell in the next free columns. If the row above began with a cell of RowSpan 2, above
  // holds the run 0 to 1, so the first cell of this row lands in column 1.
  void place(std::uint32_t col_span, std::uint32_t row_span) {
    skip_covered();
    std::uint32_t end = add_sat(column, col_span);
    if (row_span > 1) current.push_back({column, end, row_span - 1});
    column = end;
  }

  // Closes a row: records its width and works out the cover for the next one. Covered columns at
  // the row's end count too, so a row of two cells whose second spans 2 rows and a following row
  // with a single cell both come out 2 columns wide.
  void finish_row() {
    skip_covered();
    if (!rows_seen) {
      min_columns = max_columns = column;
      rows_seen = true;
    } else {
      min_columns = std::min(min_columns, column);
      max_columns = std::max(max_columns, column);
    }
    // Cuts the columns at the start and end of each run, so that the cover is constant within a
    // piece. The largest remaining row count wins where runs overlap, and equal neighbours are
    // joined: an older run 0 to 1 with 2 rows left and a new one 1 to 2 with 1 left give a single
    // run 0 to 2 with 1.
    std::vector<std::uint32_t> bounds;
    for (const auto& r : above) bounds.insert(bounds.end(), {r.start, r.end});
    for (const auto& r : current) bounds.insert(bounds.end(), {r.start, r.end});
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<Run> next;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      std::uint32_t b = bounds[i], b2 = bounds[i + 1];
      std::uint32_t rows = 0;
      // Runs from above have used up the row just closed, so they lose one; new ones were stored
      // without their own row.
      for (const auto& r : above)
        if (r.start <= b && b < r.end) rows = std::max(rows, r.rows_left > 0 ? r.rows_left - 1 : 0);
      for (const auto& r : current)
        if (r.start <= b && b < r.end) rows = std::max(rows, r.rows_left);
      if (rows == 0) continue;
      if (!next.empty() && next.back().end == b && next.back().rows_left == rows) {
        next.back().end = b2;
      } else {
        next.push_back({b, b2, rows});
      }
    }
    above = std::move(next);
    current.clear();
    column = 0;
    cursor = 0;
  }
};

struct Kept {
  Finding finding;
  std::uint64_t order;
};

struct Found {
  std::vector<Kept> kept;  // max-heap by order
  std::uint64_t count = 0;
};

bool by_order(const Kept& a, const Kept& b) {
  return a.order < b.order;
}

// Words a finding for an element. The page number is shown starting from 1, so index 0 reads as
// page 1, and a separate template without {p} serves elements with no known page.
Finding worded(const Frame& frame, std::string_view what, Args args) {
  std::string ty = detail::utf8_lossy(frame.type_name);
  args.emplace_back("{ty}", ty);
  if (frame.page) args.emplace_back("{p}", std::to_string(*frame.page + 1));
  Finding f = frame.page
                  ? Finding::nested(frame.page, "{ty} element on page {p}: {what}", what, std::move(args))
                  : Finding::nested(frame.page, "{ty} element: {what}", what, std::move(args));
  f.element = frame.element;
  return f;
}

class Checks {
 public:
  explicit Checks(const std::set<Rule>& rules) {
    for (Rule r : rules)
      if (is_structure_rule(r)) found_[r];
  }

  void enter(std::span<const Frame> ancestors, const Frame& frame) {
    const std::size_t n = ancestors.size();
    const Frame* parent = n >= 1 ? &ancestors[n - 1] : nullptr;
    const Frame* grand = n >= 2 ? &ancestors[n - 2] : nullptr;
    const Frame* great = n >= 3 ? &ancestors[n - 3] : nullptr;
    auto is = [](const Frame* f, ElementKind k) { return f && f->kind == k; };

    if (frame.has_alt && frame.inside_alt)
      record(Rule::NestedAltText, frame,
             "its alternate text is inside another element's and will never be read");
    switch (frame.kind) {
      case ElementKind::Figure:
        // Alternate text on an ancestor is read in place of the figure, so a missing one is no
        // finding there.
        if (!frame.has_alt && !frame.inside_alt) record(Rule::FiguresAltText, frame, "no alternate text");
        break;
      case ElementKind::Formula:
        if (!frame.has_alt && !frame.inside_alt)
          record(Rule::OtherElementsAltText, frame, "no alternate text");
        break;
      case ElementKind::Table: {
        Table t;
        t.frame_index = n;
        tables_.push_back(std::move(t));
        if (!frame.has_summary) record(Rule::TableSummary, frame, "no summary");
        break;
      }
      case ElementKind::TR: {
        if (!is(parent, ElementKind::Table) && !is(parent, ElementKind::RowGroup))
          record(Rule::TableRows, frame, "not in a Table, THead, TBody or TFoot");
        std::optional<std::size_t> at;
        if (is(parent, ElementKind::Table))
          at = n - 1;
        else if (is(parent, ElementKind::RowGroup) && is(grand, ElementKind::Table))
          at = n - 2;
        if (Table* t = top_at(at)) {
          t->current.clear();
          t->column = 0;
          t->cursor = 0;
        }
        break;
      }
      case ElementKind::TH:
      case ElementKind::TD: {
        if (is(parent, ElementKind::TR)) {
          std::optional<std::size_t> at;
          if (is(grand, ElementKind::Table))
            at = n - 2;
          else if (is(grand, ElementKind::RowGroup) && is(great, ElementKind::Table))
            at = n - 3;
          if (Table* t = top_at(at)) {
            t->place(frame.col_span, frame.row_span);
            if (frame.kind == ElementKind::TH) t->has_header = true;
          }
        } else {
          record(Rule::TableCells, frame, "not in a TR");
        }
        break;
      }
      case ElementKind::LI:
        if (!is(parent, ElementKind::L)) record(Rule::ListItems, frame, "not in an L (list)");
        break;
      case ElementKind::Lbl:
      case ElementKind::LBody:
        if (!is(parent, ElementKind::LI) && !is(parent, ElementKind::LabelParent))
          record(Rule::LblLBody, frame, "not in an LI (list item)");
        break;
      case ElementKind::Heading: {
        std::uint8_t h = frame.level;
        // A level may rise by one at a time but fall freely. After an H1 an H3 is reported, since
        // 3 > 1 + 1; the H3 is then the new reference, so a following H4 passes. The start value 0
        // makes H1 the one accepted first heading.
        if (h > last_heading_ + 1) {
          if (last_heading_ == 0) {
            record(Rule::HeadingNesting, frame,
                   "the first heading is an H{n}; headings should not skip levels",
                   {{"{n}", std::to_string(h)}});
          } else {
            record(Rule::HeadingNesting, frame, "H{n} follows an H{d}; headings should not skip levels",
                   {{"{n}", std::to_string(h)}, {"{d}", std::to_string(last_heading_)}});
          }
        }
        last_heading_ = h;
        break;
      }
      default:
        break;
    }
  }

  // Expects the same ancestors as enter() got for this element, with the element itself already
  // taken off; the table is matched by that depth.
  void exit(std::span<const Frame> ancestors, const Frame& frame) {
    const std::size_t n = ancestors.size();
    auto is = [&](std::size_t back, ElementKind k) { return n >= back && ancestors[n - back].kind == k; };
    if (frame.kind == ElementKind::Table) {
      if (!tables_.empty() && tables_.back().frame_index == n) {
        Table t = std::move(tables_.back());
        tables_.pop_back();
        if (!t.has_header) record(Rule::TableHeaders, frame, "no header cells (TH)");
        if (t.rows_seen && t.min_columns != t.max_columns)
          record(Rule::TableRegularity, frame, "rows have between {min} and {max} columns",
                 {{"{min}", std::to_string(t.min_columns)}, {"{max}", std::to_string(t.max_columns)}});
      }
    } else if (frame.kind == ElementKind::TR && n >= 1) {
      std::optional<std::size_t> at;
      if (is(1, ElementKind::Table))
        at = n - 1;
      else if (is(1, ElementKind::RowGroup) && is(2, ElementKind::Table))
        at = n - 2;
      if (Table* t = top_at(at)) t->finish_row();
    }
    // Waits for the close because content or annotations may sit at any depth below the element.
    if (frame.has_alt) {
      if (!frame.has_content && !frame.inner_content)
        record(Rule::AltTextAssociated, frame, "alternate text on an element with no page content");
      if (frame.has_annotation || frame.inner_annotation)
        record(Rule::AltTextHidesAnnotation, frame, "alternate text hides an annotation inside it");
    }
  }

  std::map<Rule, RuleFindings> finish() {
    std::map<Rule, RuleFindings> out;
    for (auto& [rule, found] : found_) {
      std::sort(found.kept.begin(), found.kept.end(), by_order);
      std::vector<Finding> findings;
      findings.reserve(found.kept.size());
      for (auto& k : found.kept) findings.push_back(std::move(k.finding));
      out[rule] = {std::move(findings), found.count};
    }
    return out;
  }

 private:
  // Gives the innermost open table if it sits at that depth, else null. The pointer is good until
  // another table is opened or closed.
  Table* top_at(std::optional<std::size_t> at) {
    if (!at || tables_.empty() || tables_.back().frame_index != *at) return nullptr;
    return &tables_.back();
  }

  // Keeps the earliest findings by document order, which can differ from the order of arrival: a
  // table's missing headers are noticed on closing, after findings inside it. The heap has its
  // latest finding in front, so with orders 1 and 5 in a full heap of two, order 3 pushes out 5,
  // while 7 is counted without being worded.
  void record(Rule rule, const Frame& frame, std::string_view what, Args args = {}) {
    auto it = found_.find(rule);
    if (it == found_.end()) return;
    Found& f = it->second;
    if (f.count < std::numeric_limits<std::uint64_t>::max()) ++f.count;
    if (f.kept.size() >= kKeptPerRule) {
      if (f.kept.front().order <= frame.order) return;
      std::pop_heap(f.kept.begin(), f.kept.end(), by_order);
      f.kept.pop_back();
    }
    f.kept.push_back({worded(frame, what, std::move(args)), frame.order});
    std::push_heap(f.kept.begin(), f.kept.end(), by_order);
  }

  std::vector<Table> tables_;
  std::map<Rule, Found> found_;
  std::uint8_t last_heading_ = 0;
};

class Walker {
 public:
  Walker(const Document& doc, const std::vector<quarn_model::Page>& pages, Checks& checks)
      : doc_(doc), checks_(checks) {
    for (std::size_t i = 0; i < pages.size(); ++i) page_index_[pages[i].id] = i;
  }

  void run(const Dict& root) {
    role_map_ = alt::role_map(doc_, root);
    if (!root.contains("K")) return;
    Loc base{std::make_shared<const Object>(Object(root)), {}};
    tasks_.push_back(Visit{0, base.with({StepKind::KEntry}), 0});
    while (!tasks_.empty()) {
      // Moved out before it is handled, because the handlers push to tasks_ and may relocate its
      // storage.
      Task task = std::move(tasks_.back());
      tasks_.pop_back();
      if (auto* v = std::get_if<Visit>(&task))
        visit(*v);
      else if (auto* a = std::get_if<ArrayItems>(&task))
        items(*a);
      else
        exit();
    }
  }

 private:
  static std::optional<std::size_t> page_of(std::size_t held) {
    return held == 0 ? std::nullopt : std::optional<std::size_t>(held - 1);
  }

  // Handles one kid. An integer is marked content of the innermost open element; arrays count as
  // one more level, so that nested ones meet the depth limit too.
  void visit(const Visit& v) {
    if (v.depth > kMaxDepth) return;
    const Object* at = v.loc.locate();
    if (!at) return;
    if (at->kind() == Object::Kind::Integer) {
      if (!frames_.empty()) frames_.back().has_content = true;
    } else if (const auto* a = at->as_array()) {
      if (!a->empty()) tasks_.push_back(ArrayItems{v.page, v.loc, 0, a->size(), v.depth + 1});
    } else if (at->is_dict()) {
      dict(v.loc, v.depth, page_of(v.page), std::nullopt);
    } else if (auto ref = at->as_ref()) {
      // A referenced object is entered once, at the first place it appears, which ends reference
      // cycles and keeps a shared element from being reported twice.
      if (!visited_.insert(*ref).second) return;
      ObjectPtr object = doc_.get(*ref);
      if (object->dict_or_stream_dict()) dict(Loc{object, {}}, v.depth, page_of(v.page), *ref);
    }
  }

  // The rest of the array goes on the stack below the current item, so the item's whole subtree is
  // finished before its next sibling starts.
  void items(const ArrayItems& a) {
    if (a.next + 1 < a.count) {
      ArrayItems again = a;
      again.next = a.next + 1;
      tasks_.push_back(std::move(again));
    }
    tasks_.push_back(Visit{a.page, a.loc.with({StepKind::Index, a.next}), a.depth});
  }

  // Takes the element off before calling Checks, which is given ancestors alone, and passes its
  // content and annotation flags to the parent, where they count for the parent's own alternate
  // text.
  void exit() {
    if (frames_.empty()) return;
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      if (frame.has_content || frame.inner_content) parent.inner_content = true;
      if (frame.has_annotation || frame.inner_annotation) parent.inner_annotation = true;
    }
    checks_.exit(frames_, frame);
  }

  bool has_text(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    if (!v) return false;
    ObjectPtr value = doc_.resolve(*v);
    const auto* s = value->as_string();
    if (!s) return false;
    return !detail::trim_space(s->to_text()).empty();
  }

  // Limits a span to 1 to 10000: a missing, non-numeric, zero or negative value gives 1, and 20000
  // gives 10000.
  static std::uint32_t span(const Object* v) {
    if (!v) return 1;
    auto n = alt::number(*v);
    if (!n || *n <= 0) return 1;
    return *n > 10000 ? 10000 : static_cast<std::uint32_t>(*n);
  }

  void dict(const Loc& loc, std::uint64_t depth, std::optional<std::size_t> page,
            std::optional<ObjRef> element) {
    const Object* at = loc.locate();
    if (!at) return;
    const Dict* d = at->dict_or_stream_dict();
    if (!d) return;
    auto type = d->name("Type");
    if (type == "MCR") {
      if (!frames_.empty()) frames_.back().has_content = true;
      return;
    }
    if (type == "OBJR") {
      if (!frames_.empty()) {
        frames_.back().has_content = true;
        if (auto obj = d->reference("Obj")) {
          ObjectPtr target = doc_.get(*obj);
          const Dict* t = target->dict_or_stream_dict();
          // Subtype and Rect together mark an annotation; a target with Subtype alone, such as an
          // image, counts as content only.
          if (t && t->contains("Subtype") && t->contains("Rect")) frames_.back().has_annotation = true;
        }
      }
      return;
    }
    auto s = d->name("S");
    if (!s) return;

    Frame frame;
    frame.page = page;
    // A known page named by the element itself takes precedence over the inherited one; an unknown
    // page leaves the inherited one in place.
    if (auto pg = d->reference("Pg"))
      if (auto it = page_index_.find(*pg); it != page_index_.end()) frame.page = it->second;
    frame.has_alt = has_text(*d, "Alt") || has_text(*d, "ActualText");
    frame.type_name = alt::standard(doc_, role_map_, *s);
    auto [kind, level] = classify(frame.type_name);
    frame.kind = kind;
    frame.level = level;
    if (kind == ElementKind::Table || kind == ElementKind::TH || kind == ElementKind::TD)
      attributes(*d, frame);
    // Has to run before the push, while frames_.back() is still the parent.
    if (!frames_.empty()) frame.inside_alt = frames_.back().has_alt || frames_.back().inside_alt;
    frame.order = next_order_;
    if (next_order_ < std::numeric_limits<std::uint64_t>::max()) ++next_order_;
    frame.element = element;
    frames_.push_back(std::move(frame));
    checks_.enter(std::span<const Frame>(frames_.data(), frames_.size() - 1), frames_.back());
    // Pushed before the kids so that it is taken after all of them.
    tasks_.emplace_back(std::in_place_type<Exit>);
    if (d->contains("K"))
      tasks_.push_back(
          Visit{frames_.back().page ? *frames_.back().page + 1 : 0, loc.with({StepKind::KEntry}), depth + 1});
  }

  // A may be one attribute dictionary or an array; array entries that are no dictionaries are
  // skipped. The first ColSpan and the first RowSpan found win, while a Summary counts in any of
  // them.
  void attributes(const Dict& d, Frame& frame) {
    const Object* a = d.get("A");
    if (!a) return;
    ObjectPtr value = doc_.resolve(*a);
    std::vector<Dict> objects;
    auto take = [&](const Object& o) {
      ObjectPtr r = doc_.resolve(o);
      if (const Dict* x = r->dict_or_stream_dict()) objects.push_back(*x);
    };
    if (const auto* array = value->as_array()) {
      for (const auto& item : *array) take(item);
    } else {
      take(*value);
    }
    bool col = false, row = false;
    for (const auto& o : objects) {
      if (o.contains("Summary")) frame.has_summary = true;
      if (!col && o.contains("ColSpan")) {
        frame.col_span = span(o.get("ColSpan"));
        col = true;
      }
      if (!row && o.contains("RowSpan")) {
        frame.row_span = span(o.get("RowSpan"));
        row = true;
      }
    }
  }

  const Document& doc_;
  Checks& checks_;
  Dict role_map_;
  std::vector<Frame> frames_;
  std::vector<Task> tasks_;
  std::unordered_map<ObjRef, std::size_t> page_index_;
  std::unordered_set<ObjRef> visited_;
  std::uint64_t next_order_ = 0;
};

}  // namespace

std::map<Rule, RuleFindings> run(const Document& doc, const std::vector<quarn_model::Page>& pages,
                                 const std::set<Rule>& rules) {
  // Without a structure tree nothing is walked, but finish() still returns an entry with count 0
  // for each requested structure rule.
  Checks checks(rules);
  if (auto root = struct_root(doc)) {
    Walker walker(doc, pages, checks);
    walker.run(*root);
  }
  return checks.finish();
}

}  // namespace quarn_a11y::structure
