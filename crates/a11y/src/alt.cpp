#include "quarn_a11y/alt.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_model/page_tree.hpp"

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

constexpr std::size_t kMaxElements = 1'000'000;

}  // namespace

bool is_standard(std::string_view type) {
  for (auto s : kStandard)
    if (s == type) return true;
  return false;
}

std::optional<std::int64_t> number(const Object& object) {
  if (object.kind() != Object::Kind::Integer && object.kind() != Object::Kind::Real) return std::nullopt;
  return object.as_int();
}

std::optional<Dict> tree_root(const Document& doc) {
  auto root = doc.trailer.get("Root");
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

Dict role_map(const Document& doc, const Dict& root) {
  const Object* rm = root.get("RoleMap");
  if (!rm) return {};
  ObjectPtr value = doc.resolve(*rm);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return {};
}

std::vector<Element> elements(const Document& doc) {
  std::vector<Element> out;
  auto root = tree_root(doc);
  if (!root) return out;
  const Object* k = root->get("K");
  if (!k) return out;

  struct Entry {
    Object value;
    std::optional<ObjRef> page;
    std::optional<ObjRef> parent;
    std::uint64_t depth = 0;
  };
  std::vector<Entry> stack;
  stack.push_back({*k, std::nullopt, std::nullopt, 0});
  std::unordered_set<ObjRef> visited;
  auto deeper = [](std::uint64_t d) { return d == std::numeric_limits<std::uint64_t>::max() ? d : d + 1; };

  while (!stack.empty()) {
    if (out.size() > kMaxElements) break;
    Entry entry = std::move(stack.back());
    stack.pop_back();
    const Object& value = entry.value;
    if (auto ref = value.as_ref()) {
      if (!visited.insert(*ref).second) continue;
      ObjectPtr object = doc.get(*ref);
      const Dict* dict = object->dict_or_stream_dict();
      if (!dict || !dict->contains("S")) continue;
      std::optional<ObjRef> page = dict->reference("Pg");
      if (!page) page = entry.page;
      if (const Object* kids = dict->get("K")) stack.push_back({*kids, page, *ref, deeper(entry.depth)});
      out.push_back({*dict, *ref, entry.depth, page, entry.parent});
    } else if (const auto* array = value.as_array()) {
      for (auto it = array->rbegin(); it != array->rend(); ++it)
        stack.push_back({*it, entry.page, entry.parent, entry.depth});
    } else if (const Dict* dict = value.as_dict(); dict && dict->contains("S")) {
      std::optional<ObjRef> page = dict->reference("Pg");
      if (!page) page = entry.page;
      if (const Object* kids = dict->get("K")) stack.push_back({*kids, page, entry.parent, entry.depth});
    }
  }
  return out;
}

std::string standard(const Document& doc, const Dict& role_map, std::string_view type) {
  std::string current(type);
  for (int steps = 0; steps < 12; ++steps) {
    if (is_standard(current)) return current;
    const Object* entry = role_map.get(current);
    if (!entry) return current;
    ObjectPtr value = doc.resolve(*entry);
    auto next = value->as_name();
    if (!next || *next == current) return current;
    current = std::string(*next);
  }
  return current;
}

std::vector<std::int64_t> mcids(const Document& doc, const Dict& element) {
  std::vector<std::int64_t> out;
  const Object* k = element.get("K");
  if (!k) return out;
  auto item = [&](const Object& raw) {
    ObjectPtr value = doc.resolve(raw);
    if (value->kind() == Object::Kind::Integer) {
      out.push_back(*value->as_int());
    } else if (const Dict* d = value->as_dict(); d && d->name("Type") == "MCR") {
      if (const Object* m = d->get("MCID"))
        if (auto n = number(*m)) out.push_back(*n);
    }
  };
  if (const auto* array = k->as_array()) {
    for (const auto& i : *array) item(i);
  } else {
    item(*k);
  }
  return out;
}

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
    if (!decoded) continue;
    out.insert(out.end(), decoded->begin(), decoded->end());
    out.push_back(' ');
  }
  return out;
}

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

struct Mark {
  std::optional<std::int64_t> mcid;
  std::optional<Box> rect;
};

Dict sub_dict(const Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  ObjectPtr value = doc.resolve(*v);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return {};
}

// The boxes painted under each of the page's figure MCIDs.
std::map<std::int64_t, Box> page_boxes(const Document& doc, const Dict& page,
                                       const std::set<std::int64_t>& wanted) {
  using quarn_content::Matrix;
  std::map<std::int64_t, Box> boxes;
  Dict resources = sub_dict(doc, page, "Resources");
  Dict xobjects = sub_dict(doc, resources, "XObject");
  Dict properties = page_properties(doc, page);

  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_cos::Buffer content = page_content_within(doc, page, budget);
  auto parsed = quarn_content::parse_pieces(content, {});

  std::vector<Matrix> matrices{Matrix::identity()};
  std::vector<std::array<double, 2>> path;
  std::vector<Mark> marks;
  std::uint64_t counted = 0;

  auto grow_innermost = [&](const Box& by) {
    if (!marks.empty()) grow(marks.back().rect, by);
  };
  auto unit_square = [&](const Matrix& m) {
    auto b = m.bbox({0, 0, 1, 1});
    return Box{b[0], b[1], b[2], b[3]};
  };
  auto close = [&] {
    if (marks.empty()) return;
    Mark mark = std::move(marks.back());
    marks.pop_back();
    if (mark.mcid && counted > 0) --counted;
    if (!mark.rect) return;
    if (mark.mcid) {
      auto it = boxes.find(*mark.mcid);
      std::optional<Box> merged;
      if (it != boxes.end()) merged = it->second;
      grow(merged, *mark.rect);
      boxes[*mark.mcid] = *merged;
    }
    if (!marks.empty()) grow(marks.back().rect, *mark.rect);
  };

  for (const auto& op : parsed.ops) {
    const Matrix ctm = matrices.back();
    const std::string& n = op.name;
    if (n == "q") {
      matrices.push_back(ctm);
    } else if (n == "Q") {
      if (matrices.size() > 1) matrices.pop_back();
    } else if (n == "cm") {
      if (op.operands.size() == 6)
        if (auto m = Matrix::from_operands(op.operands)) matrices.back() = m->then(ctm);
    } else if (n == "m" || n == "l") {
      if (auto xy = op.nums(2)) {
        auto p = ctm.apply((*xy)[0], (*xy)[1]);
        path.push_back(p);
      }
    } else if (n == "c") {
      if (auto v = op.nums(6)) path.push_back(ctm.apply((*v)[4], (*v)[5]));
    } else if (n == "re") {
      if (auto v = op.nums(4)) {
        double x = (*v)[0], y = (*v)[1], w = (*v)[2], h = (*v)[3];
        std::array<std::array<double, 2>, 4> corners{ctm.apply(x, y), ctm.apply(x + w, y),
                                                     ctm.apply(x, y + h), ctm.apply(x + w, y + h)};
        double x0 = corners[0][0], y0 = corners[0][1], x1 = x0, y1 = y0;
        for (const auto& c : corners) {
          x0 = lower(x0, c[0]);
          y0 = lower(y0, c[1]);
          x1 = upper(x1, c[0]);
          y1 = upper(y1, c[1]);
        }
        path.push_back({x0, y0});
        path.push_back({x1, y1});
      }
    } else if (n == "S" || n == "s" || n == "f" || n == "F" || n == "f*" || n == "B" || n == "B*" ||
               n == "b" || n == "b*") {
      if (counted > 0 && !path.empty() && !marks.empty()) {
        for (const auto& p : path) grow(marks.back().rect, Box{p[0], p[1], p[0], p[1]});
      }
      path.clear();
    } else if (n == "n") {
      path.clear();
    } else if (n == "BI") {
      if (counted > 0) grow_innermost(unit_square(ctm));
    } else if (n == "Do") {
      if (counted == 0 || op.operands.empty()) continue;
      auto name = op.operands[0].as_name();
      if (!name) continue;
      const Object* entry = xobjects.get(*name);
      if (!entry || !entry->is_ref()) continue;
      ObjectPtr object = doc.get(*entry->as_ref());
      std::optional<Box> box;
      const auto* stream = object->as_stream();
      if (stream && stream->dict.name("Subtype") == "Form") {
        const Object* bbox = stream->dict.get("BBox");
        const auto* arr = bbox ? bbox->as_array() : nullptr;
        if (!arr) continue;
        std::vector<double> nums;
        for (const auto& i : *arr)
          if (auto f = i.as_f64()) nums.push_back(*f);
        if (nums.size() != 4) continue;
        Matrix form = Matrix::identity();
        if (const Object* m = stream->dict.get("Matrix"))
          if (const auto* ma = m->as_array(); ma && ma->size() == 6)
            if (auto fm = Matrix::from_operands(*ma)) form = *fm;
        auto b = form.then(ctm).bbox({nums[0], nums[1], nums[2], nums[3]});
        box = Box{b[0], b[1], b[2], b[3]};
      } else {
        box = unit_square(ctm);
      }
      grow_innermost(*box);
    } else if (n == "BDC") {
      auto mcid = bdc_mcid(doc, properties, op.operands);
      if (mcid && wanted.contains(*mcid)) {
        marks.push_back({mcid, std::nullopt});
        ++counted;
      } else {
        marks.push_back({});
      }
    } else if (n == "BMC") {
      marks.push_back({});
    } else if (n == "EMC") {
      close();
    }
  }
  while (!marks.empty()) close();
  return boxes;
}

}  // namespace

std::vector<Figure> figures(const Document& doc) {
  std::vector<Figure> out;
  auto root = tree_root(doc);
  if (!root) return out;
  Dict map = role_map(doc, *root);
  auto pages = quarn_model::pages(doc);
  std::unordered_map<ObjRef, std::size_t> page_index;
  for (std::size_t i = 0; i < pages.size(); ++i) page_index[pages[i].id] = i;

  struct Selected {
    const Element* element;
    std::optional<std::size_t> page;
    std::vector<std::int64_t> ids;
  };
  auto all = elements(doc);
  std::vector<Selected> selected;
  std::map<std::size_t, std::set<std::int64_t>> wanted;
  for (const auto& e : all) {
    auto s = e.dict.name("S");
    if (!s || standard(doc, map, *s) != "Figure") continue;
    Selected sel{&e, std::nullopt, {}};
    if (e.page)
      if (auto it = page_index.find(*e.page); it != page_index.end()) sel.page = it->second;
    if (sel.page) {
      sel.ids = mcids(doc, e.dict);
      wanted[*sel.page].insert(sel.ids.begin(), sel.ids.end());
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
      if (const auto* s = alt->as_string()) f.alt = s->to_text();
    }
    if (sel.page) {
      if (auto it = boxes.find(*sel.page); it != boxes.end())
        for (auto id : sel.ids)
          if (auto b = it->second.find(id); b != it->second.end()) grow(f.rect, b->second);
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace quarn_a11y::alt
