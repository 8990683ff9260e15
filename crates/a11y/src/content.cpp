/*
 * Interprets page content to learn what is painted outside tagged content, and turns that and the
 * pages' annotations into findings. Walk::content runs a stream through a Coverage device, which
 * follows the open marked-content sections and forms and writes into the walk's Scan. page_rule
 * reads the Scan for untagged content and fonts, so the walks must be done before it is called;
 * its annotation and field rules go to the page dictionaries instead. The small readers of text,
 * rectangles and chained references treat malformed entries as absent.
 */
#include "quarn_a11y/content.hpp"

#include <array>
#include <cmath>
#include <unordered_map>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "text_util.hpp"

namespace quarn_a11y::content {

using quarn_cos::object::ObjectPtr;

namespace {

// Forms nest at most this many levels below the page.
constexpr std::uint32_t kMaxFormDepth = 12;

// Counts painting outside tagged or artifact content, and notes text, images
// and the fonts selected, through the forms drawn.
class Coverage : public quarn_content::Device {
 public:
  // The first frame stands for the stream itself. It stays until the end because leave_form pops
  // only what enter_form pushed, so frames_.back() is valid in every callback.
  Coverage(Walk& walk, bool covered) : walk_(walk) { frames_.push_back({covered, {}}); }

  std::uint64_t untagged = 0;

  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    // An operator is about to run, so the form's content was decoded; faults from here on are no
    // longer about opening it.
    form_opening_ = false;
    // A shading is painting even when its resource is missing.
    if (quarn_content::op_code(op.name) == quarn_content::OpCode::sh) paint();
  }
  // Runs after the operator because the graphics state holds the newly selected font only then. A
  // font counts once selected, even if no text follows, and one without a reference is passed
  // over.
  void after(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState& gs) override {
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::Tf) return;
    if (gs.text.font && gs.text.font->ref) walk_.scan.fonts[walk_.page].insert(*gs.text.font->ref);
  }
  // A run counts as one item however many glyphs it has. Covered text still sets has_text, which
  // is about the page having text and not about tags.
  void text(const quarn_content::TextRun&) override {
    walk_.scan.has_text = true;
    paint();
  }
  void path(const quarn_content::PathPaint& p) override {
    // The n operator ends a path without painting it, as when a path only sets the clip, so it
    // can't leave untagged content.
    if (quarn_content::op_code(p.op.name) != quarn_content::OpCode::n) paint();
  }
  void image(const quarn_content::ImageDraw&) override {
    walk_.scan.has_image = true;
    paint();
  }
  void begin_marked(const quarn_content::Marked& m) override {
    // Cover is inherited: a plain Span inside an Artifact is covered too. Otherwise the section
    // needs a property list with an MCID, whose value isn't looked at here.
    bool cover = here() || m.tag == "Artifact";
    if (!cover && m.bdc && m.properties) cover = m.properties->contains("MCID");
    // Pushed for uncovered sections as well, so that each end pops the entry of its own section.
    frames_.back().marks.push_back(cover);
  }
  void end_marked(const quarn_content::Marked&, std::size_t) override {
    // An end without a matching begin is ignored. Inside a form it can't close a section of the
    // content that draws the form, as that one belongs to the frame below.
    if (!frames_.back().marks.empty()) frames_.back().marks.pop_back();
  }
  bool enter_form(const quarn_content::FormDraw& f) override {
    // Refuses a form that draws itself, directly or through others. The set holds only forms now
    // open, so drawing one form twice in a row is walked, and counted, both times.
    if (f.ref && walk_.open_forms.contains(*f.ref)) return false;
    // The skipped form may hold text or untagged content, so the page has to be marked as read in
    // part.
    if (walk_.budget.count == 0) {
      walk_.scan.incomplete.insert(walk_.page);
      return false;
    }
    --walk_.budget.count;
    form_opening_ = true;
    if (f.ref) walk_.open_forms.insert(*f.ref);
    // here() is evaluated before the new frame is in place, so the form takes over the cover of
    // the spot where it is drawn and starts with no sections of its own.
    frames_.push_back({here(), {}});
    return true;
  }
  void leave_form(const quarn_content::FormDraw& f) override {
    form_opening_ = false;
    if (f.ref) walk_.open_forms.erase(*f.ref);
    frames_.pop_back();
  }
  void fault(const quarn_content::Fault& f) override {
    // A form that could not be decoded for want of budget leaves the page
    // read in part.
    if (form_opening_ && f.kind == quarn_content::Fault::Kind::Unreadable &&
        (walk_.budget.remaining == 0 || walk_.budget.count == 0))
      walk_.scan.incomplete.insert(walk_.page);
  }

 private:
  // The marked-content sections open in one content stream, each true when
  // it covers what it holds; `covered` when the stream is drawn from covered
  // content.
  struct Frame {
    bool covered;
    std::vector<bool> marks;
  };

  // Looking at the innermost section is enough, because begin_marked has already folded the cover
  // of the outer ones into it.
  bool here() const {
    const Frame& f = frames_.back();
    return f.covered || (!f.marks.empty() && f.marks.back());
  }
  void paint() {
    if (!here()) ++untagged;
  }

  Walk& walk_;
  std::vector<Frame> frames_;
  bool form_opening_ = false;  // between a form's entry and its first operator
};

}  // namespace

// Yields an empty dictionary for a missing entry or one of another type, so callers can look up
// keys in the result without a check.
Dict Walk::sub(const Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  ObjectPtr value = doc.resolve(*v);
  if (const Dict* d = value->dict_or_stream_dict()) return *d;
  return {};
}

void Walk::content(std::span<const std::uint8_t> bytes, const Dict& resources, bool covered,
                   std::uint32_t depth) {
  auto parsed = quarn_content::parse_pieces(bytes, {});
  Coverage device(*this, covered);
  quarn_content::Options options;
  // Levels already used are taken off the limit: at depth 0 there are 12 left, at depth 5 there
  // are 7. The test keeps the unsigned subtraction from wrapping when depth is past the limit.
  options.max_form_depth = depth < kMaxFormDepth ? kMaxFormDepth - depth : 0;
  // The decode budget's count is this walk's limit on forms.
  options.max_forms = UINT64_MAX;
  quarn_content::Interpreter interpreter(doc, device, budget, options);
  interpreter.run(parsed.ops, resources);
  // A page gets an entry only when something on it is untagged, and page_rule takes an empty map
  // to mean that nothing was found. Adding lets several streams of one page sum up.
  if (device.untagged > 0) scan.untagged[page] += device.untagged;
}

// Gives the trimmed text. An entry that is missing, not a string or blank counts as no text, so a
// title of spaces is reported like an absent one.
std::optional<std::string> text_of(const Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return std::nullopt;
  ObjectPtr value = doc.resolve(*v);
  const auto* s = value->as_string();
  if (!s) return std::nullopt;
  std::string text(detail::trim_space(s->to_text()));
  if (text.empty()) return std::nullopt;
  return text;
}

// Follows references until something else turns up. A reference met twice, or a chain still going
// after 32 further steps, gives an empty object, so damaged files can't hold the caller in a loop.
Object resolved(const Document& doc, const Object& object) {
  ObjectPtr current = doc.resolve(object);
  std::unordered_set<ObjRef> seen;
  // The starting reference is noted as well, so a chain that leads back to it ends there.
  if (auto first = object.as_ref()) seen.insert(*first);
  for (int followed = 0; current->is_ref(); ++followed) {
    auto ref = *current->as_ref();
    if (followed >= 32 || !seen.insert(ref).second) return Object();
    current = doc.get(ref);
  }
  return *current;
}

// The template and the text are the same because there are no placeholders to fill. The page stays
// unset, as the finding is about the whole document.
std::vector<Finding> doc_finding(std::string_view text) {
  Finding f;
  f.template_ = std::string(text);
  f.text = std::string(text);
  return {std::move(f)};
}

std::optional<Box> annotation_rect(const Document& doc, const Dict& annotation) {
  const Object* r = annotation.get("Rect");
  if (!r) return std::nullopt;
  Object value = resolved(doc, *r);
  const auto* array = value.as_array();
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    Object item = resolved(doc, (*array)[i]);
    auto f = item.as_f64();
    if (!f || !std::isfinite(*f)) return std::nullopt;
    v[i] = *f;
  }
  // A box without width or height can't be shown, so the finding goes without one.
  if (v[0] == v[2] || v[1] == v[3]) return std::nullopt;
  // The corners may come in any order: a Rect of 300 700 100 650 becomes 100 650 300 700.
  return Box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

namespace {

struct Annotation {
  ObjRef reference;
  Dict dict;
};

// Lists the annotations that are held by reference, since callers use that reference to identify a
// field. Popups are left out here, which keeps them from counting in any of the rules that use
// this list.
std::vector<Annotation> annotations(const Document& doc, const quarn_model::Page& page) {
  std::vector<Annotation> out;
  const Object* a = page.dict.get("Annots");
  if (!a) return out;
  ObjectPtr value = doc.resolve(*a);
  const auto* array = value->as_array();
  if (!array) return out;
  for (const auto& item : *array) {
    auto ref = item.as_ref();
    if (!ref) continue;
    ObjectPtr object = doc.get(*ref);
    const Dict* d = object->dict_or_stream_dict();
    if (!d || d->name("Subtype") == "Popup") continue;
    out.push_back({*ref, *d});
  }
  return out;
}

std::string subtype_of(const Dict& d) {
  auto s = d.name("Subtype");
  return s ? std::string(*s) : std::string();
}

std::string page_number(std::size_t index) {
  return std::to_string(index + 1);
}

bool is_multimedia(const std::string& s) {
  return s == "Screen" || s == "3D" || s == "Movie" || s == "Sound" || s == "RichMedia";
}

// Divides the subtypes so that no annotation is reported by two rules. PrinterMark belongs to
// none, and a missing subtype, an empty string here, falls to TaggedAnnotations.
bool looked_at(Rule rule, const std::string& s) {
  switch (rule) {
    case Rule::TaggedAnnotations:
      return s != "Widget" && s != "PrinterMark" && !is_multimedia(s);
    case Rule::TaggedMultimedia:
      return is_multimedia(s);
    case Rule::TaggedFormFields:
      return s == "Widget";
    default:
      return false;
  }
}

// Tells whether a name is one of the predefined CJK CMaps listed here. Identity-H isn't, so a font
// with that encoding has to qualify through its descendant font.
bool is_cjk_cmap(std::string_view name) {
  static const std::array<std::string_view, 27> both{
      "EUC",          "B5pc",         "GBK2K",         "GB-EUC",      "CNS-EUC",     "ETen-B5",
      "GBK-EUC",      "KSC-EUC",      "Add-RKSJ",      "Ext-RKSJ",    "GBKp-EUC",    "GBpc-EUC",
      "HKscs-B5",     "90ms-RKSJ",    "KSCms-UHC",     "ETenms-B5",   "90msp-RKSJ",  "UniKS-UCS2",
      "UniGB-UCS2",   "UniCNS-UCS2",  "UniJIS-UCS2",   "UniGB-UTF16", "UniKS-UTF16", "KSCms-UHC-HW",
      "UniJIS-UTF16", "UniCNS-UTF16", "UniJIS-UCS2-HW"};
  // Full names, as these are accepted in their horizontal form only: 83pv-RKSJ-H matches,
  // 83pv-RKSJ-V doesn't.
  static const std::array<std::string_view, 6> horizontal{
      "83pv-RKSJ-H", "90pv-RKSJ-H", "KSCpc-EUC-H", "UniAKR-UTF8-H", "UniAKR-UTF16-H", "UniAKR-UTF32-H"};
  if (name == "H" || name == "V") return true;
  for (auto h : horizontal)
    if (name == h) return true;
  if (name.ends_with("-H") || name.ends_with("-V")) {
    // Only the last two characters go, so UniJIS-UCS2-HW-H is looked up as UniJIS-UCS2-HW.
    auto base = name.substr(0, name.size() - 2);
    for (auto b : both)
      if (base == b) return true;
  }
  return false;
}

// The tests run from the strongest evidence down. A ToUnicode entry settles it by being there;
// after that composite, Type3 and simple fonts each need something different.
bool maps_to_unicode(const Document& doc, const Dict& font) {
  if (font.contains("ToUnicode")) return true;
  std::optional<Object> encoding;
  if (const Object* e = font.get("Encoding")) encoding = resolved(doc, *e);
  std::string kind;
  // Left empty for names such as TrueType, which then share the path of Type1 below.
  if (auto s = font.name("Subtype"); s && s->size() == 5 && s->starts_with("Type")) kind = std::string(*s);
  if (kind == "Type3") return encoding.has_value();
  if (kind == "Type0") {
    if (encoding)
      if (auto name = encoding->as_name(); name && is_cjk_cmap(*name)) return true;
    const Object* descendants = font.get("DescendantFonts");
    if (!descendants) return false;
    Object array = resolved(doc, *descendants);
    const auto* a = array.as_array();
    if (!a || a->empty()) return false;
    // A composite font has a single descendant, so the first item decides. Any missing or
    // malformed link on the way to its character collection means no mapping.
    Object first = resolved(doc, (*a)[0]);
    const Dict* cid = first.dict_or_stream_dict();
    if (!cid) return false;
    const Object* info_entry = cid->get("CIDSystemInfo");
    if (!info_entry) return false;
    Object info_object = resolved(doc, *info_entry);
    const Dict* info = info_object.dict_or_stream_dict();
    if (!info) return false;
    const Object* reg = info->get("Registry");
    const Object* ord = info->get("Ordering");
    if (!reg || !ord) return false;
    Object registry = resolved(doc, *reg);
    Object ordering = resolved(doc, *ord);
    const auto* r = registry.as_string();
    const auto* o = ordering.as_string();
    if (!r || !o || r->bytes != "Adobe") return false;
    return o->bytes == "GB1" || o->bytes == "CNS1" || o->bytes == "Japan1" || o->bytes == "Korea1" ||
           o->bytes == "KR";
  }
  // A simple font with a named encoding or an encoding dictionary has glyph names to go by.
  // Without one, only a font flagged as symbolic fails.
  if (encoding && (encoding->as_name() || encoding->is_dict())) return true;
  const Object* fd = font.get("FontDescriptor");
  if (!fd) return true;
  Object descriptor = resolved(doc, *fd);
  const Dict* d = descriptor.dict_or_stream_dict();
  if (!d) return true;
  const Object* flags = d->get("Flags");
  if (!flags) return true;
  std::optional<std::int64_t> bits;
  if (flags->kind() == Object::Kind::Integer || flags->kind() == Object::Kind::Real) bits = flags->as_int();
  // The value 4 is the Symbolic flag: 32 passes here, 4 goes on to the name test. Flags that
  // aren't a direct number count as not symbolic.
  if (!bits || (*bits & 4) == 0) return true;
  auto base = font.name("BaseFont");
  return base == "Symbol" || base == "ZapfDingbats";
}

}  // namespace

std::vector<Finding> page_rule(const Document& doc, Rule rule, const std::vector<quarn_model::Page>& pages,
                               const std::vector<std::size_t>& selected, const Scan& scan,
                               bool has_structure_tree) {
  std::vector<Finding> out;
  switch (rule) {
    case Rule::TaggedContent: {
      if (scan.untagged.empty()) break;
      // One finding for the document replaces one per page, since without a tree the marks in the
      // content belong to no structure.
      if (!has_structure_tree) return doc_finding("The document isn't tagged, so none of its content is");
      for (const auto& [page, count] : scan.untagged) {
        const Args args{{"{p}", page_number(page)}, {"{n}", std::to_string(count)}};
        out.push_back(count == 1 ? Finding::make(page, "Page {p}: {n} untagged content item", args)
                                 : Finding::make(page, "Page {p}: {n} untagged content items", args));
      }
      break;
    }
    case Rule::TaggedAnnotations:
    case Rule::TaggedMultimedia:
    case Rule::TaggedFormFields: {
      for (auto index : selected) {
        if (index >= pages.size()) continue;
        for (const auto& annot : annotations(doc, pages[index])) {
          std::string subtype = subtype_of(annot.dict);
          if (!looked_at(rule, subtype)) continue;
          // StructParent points into the structure tree, so without a tree it doesn't make the
          // annotation tagged.
          if (has_structure_tree && annot.dict.contains("StructParent")) continue;
          Finding f;
          if (subtype == "Widget") {
            f = Finding::make(index, "Form field on page {p} isn't tagged", {{"{p}", page_number(index)}});
          } else {
            auto name = annot.dict.name("Subtype");
            f = Finding::make(index, "{} annotation on page {p} isn't tagged",
                              {{"{p}", page_number(index)},
                               {"{}", name ? detail::utf8_lossy(*name) : std::string("Unknown")}});
          }
          f.rect = annotation_rect(doc, annot.dict);
          out.push_back(std::move(f));
        }
      }
      break;
    }
    case Rule::TabOrder: {
      for (auto index : selected) {
        if (index >= pages.size()) continue;
        // Tab order matters only where there is something to tab to, so a page whose list is empty
        // passes whatever its Tabs entry says.
        if (annotations(doc, pages[index]).empty()) continue;
        if (pages[index].dict.name("Tabs") == "S") continue;
        out.push_back(
            Finding::make(index, "Page {p} doesn't tab in structure order", {{"{p}", page_number(index)}}));
      }
      break;
    }
    case Rule::FieldDescriptions: {
      // A field can have widgets on several pages. It is examined once, and a finding names the
      // first selected page where it turns up.
      std::unordered_set<ObjRef> handled;
      for (auto index : selected) {
        if (index >= pages.size()) continue;
        for (const auto& annot : annotations(doc, pages[index])) {
          if (annot.dict.name("Subtype") != "Widget") continue;
          ObjRef field;
          // A widget with a name of its own is the field itself; otherwise it is one of its
          // parent's widgets. With neither there is no field to report on.
          if (annot.dict.contains("T")) {
            field = annot.reference;
          } else if (auto parent = annot.dict.reference("Parent")) {
            field = *parent;
          } else {
            continue;
          }
          if (!handled.insert(field).second) continue;
          ObjectPtr field_object = doc.get(field);
          const Dict* fd = field_object->dict_or_stream_dict();
          if (fd && text_of(doc, *fd, "TU")) continue;
          // Partial names are gathered from the field upwards and joined in reverse: Street below
          // Address gives Address.Street. The 64 steps also end a Parent chain that loops.
          std::vector<std::string> parts;
          std::optional<ObjRef> at = field;
          for (int steps = 0; at && steps < 64; ++steps) {
            ObjectPtr object = doc.get(*at);
            const Dict* d = object->dict_or_stream_dict();
            if (!d) break;
            if (auto t = text_of(doc, *d, "T")) parts.push_back(*t);
            at = d->reference("Parent");
          }
          std::string full;
          for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!full.empty()) full += '.';
            full += *it;
          }
          Finding f = Finding::make(index, "Field \"{}\" on page {p} has no description (tooltip)",
                                    {{"{}", full}, {"{p}", page_number(index)}});
          f.rect = annotation_rect(doc, annot.dict);
          out.push_back(std::move(f));
        }
      }
      break;
    }
    case Rule::CharacterEncoding: {
      // A font shared by several pages is examined once, so it is reported on the first page the
      // scan lists for it.
      std::unordered_set<ObjRef> examined;
      for (const auto& [page, refs] : scan.fonts) {
        for (const auto& ref : refs) {
          if (!examined.insert(ref).second) continue;
          ObjectPtr object = doc.get(ref);
          const Dict* font = object->dict_or_stream_dict();
          if (!font || maps_to_unicode(doc, *font)) continue;
          if (auto base = font->name("BaseFont")) {
            out.push_back(Finding::make(page, "Font {} on page {p} doesn't map its characters to Unicode",
                                        {{"{}", detail::utf8_lossy(*base)}, {"{p}", page_number(page)}}));
          } else {
            out.push_back(Finding::make(page,
                                        "Font (unnamed) on page {p} doesn't map its characters to Unicode",
                                        {{"{p}", page_number(page)}}));
          }
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace quarn_a11y::content
