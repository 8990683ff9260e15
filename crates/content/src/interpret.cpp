/*
 * Carries out page operators one by one, keeps the graphics state they change, and hands text,
 * paths, images, shadings, forms and marked sections to a Device. A page is decoded, joined and
 * parsed, then goes through walk; a form drawn by Do goes through walk again with a copy of the
 * state and its own resources. Work counts, fonts by reference and the chain of open forms live in
 * Impl and are shared by the walks of one Interpreter. What belongs to one stretch of content
 * travels in a Carry, so content can also be walked piece by piece. Trouble is reported to the
 * device as a fault and the walk goes on, except when a work limit runs out, which ends it for
 * good.
 */
#include "quarn_content/interpret.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace quarn_content {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
namespace held = quarn_cos::held;

// Chooses by length and then by letter, so no string is built or hashed for each operator. Case
// counts, and a name not listed here is Other, which walk steps over.
OpCode op_code(std::string_view t) {
  using enum OpCode;
  switch (t.size()) {
    case 1:
      switch (t[0]) {
        case 'q': return q;
        case 'Q': return Q;
        case 'w': return w;
        case 'J': return J;
        case 'j': return j;
        case 'M': return M;
        case 'd': return d;
        case 'i': return i;
        case 'G': return G;
        case 'g': return g;
        case 'K': return K;
        case 'k': return k;
        case 'm': return m;
        case 'l': return l;
        case 'c': return c;
        case 'v': return v;
        case 'y': return y;
        case 'h': return h;
        case 'S': return S;
        case 's': return s;
        case 'f': return f;
        case 'F': return F;
        case 'B': return B;
        case 'b': return b;
        case 'n': return OpCode::n;
        case 'W': return W;
        case '\'': return quote;
        case '"': return dquote;
        default: return Other;
      }
    case 2:
      switch (t[0]) {
        case 'c':
          if (t[1] == 'm') return cm;
          if (t[1] == 's') return cs;
          break;
        case 'r':
          if (t[1] == 'i') return ri;
          if (t[1] == 'e') return re;
          if (t[1] == 'g') return rg;
          break;
        case 'g':
          if (t[1] == 's') return gs;
          break;
        case 'C':
          if (t[1] == 'S') return CS;
          break;
        case 'S':
          if (t[1] == 'C') return SC;
          break;
        case 's':
          if (t[1] == 'c') return sc;
          if (t[1] == 'h') return sh;
          break;
        case 'R':
          if (t[1] == 'G') return RG;
          break;
        case 'f':
          if (t[1] == '*') return f_star;
          break;
        case 'B':
          if (t[1] == '*') return B_star;
          if (t[1] == 'T') return BT;
          if (t[1] == 'I') return BI;
          if (t[1] == 'X') return BX;
          break;
        case 'b':
          if (t[1] == '*') return b_star;
          break;
        case 'W':
          if (t[1] == '*') return W_star;
          break;
        case 'E':
          if (t[1] == 'T') return ET;
          if (t[1] == 'X') return EX;
          break;
        case 'T':
          switch (t[1]) {
            case 'c': return Tc;
            case 'w': return Tw;
            case 'z': return Tz;
            case 'L': return TL;
            case 'f': return Tf;
            case 'r': return Tr;
            case 's': return Ts;
            case 'd': return Td;
            case 'D': return TD;
            case 'm': return Tm;
            case '*': return T_star;
            case 'j': return Tj;
            case 'J': return TJ;
            default: break;
          }
          break;
        case 'd':
          if (t[1] == '0') return d0;
          if (t[1] == '1') return d1;
          break;
        case 'D':
          if (t[1] == 'o') return Do;
          if (t[1] == 'P') return DP;
          break;
        case 'M':
          if (t[1] == 'P') return MP;
          break;
        default:
          break;
      }
      return Other;
    case 3:
      if (t == "SCN") return SCN;
      if (t == "scn") return scn;
      if (t == "BMC") return BMC;
      if (t == "BDC") return BDC;
      if (t == "EMC") return EMC;
      return Other;
    default:
      return Other;
  }
}

// A curve gives only its end point, so control points are not seen here. A rectangle gives its
// four corners: 10 20 30 5 becomes (10,20), (40,20), (40,25), (10,25). Coordinates are as the
// operators wrote them, before any matrix.
std::vector<std::array<double, 2>> Path::points() const {
  std::vector<std::array<double, 2>> out;
  for (const auto& s : segments) {
    switch (s.kind) {
      case Segment::Kind::Move:
      case Segment::Kind::Line:
        out.push_back(s.p[0]);
        break;
      case Segment::Kind::Curve:
        out.push_back(s.p[2]);
        break;
      case Segment::Kind::Rect: {
        const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
        out.push_back({x, y});
        out.push_back({x + w, y});
        out.push_back({x + w, y + h});
        out.push_back({x, y + h});
        break;
      }
      case Segment::Kind::Close:
        break;
    }
  }
  return out;
}

namespace {

// Bounds a list that is part of the graphics state and so is copied whenever q saves it.
constexpr std::size_t kMaxExtGStates = 128;
// A longer dash array is refused whole, not cut short.
constexpr std::size_t kMaxDash = 32;

// Integers and reals; anything else is no number.
std::optional<double> num(const Object& o) { return o.as_f64(); }

// A colour set anew by `op` in `space`, with no components yet: the
// buffers it had are reused, since colour operators are among the most
// frequent.
void reset_colour(Colour& c, std::string_view space, const Op& op) {
  // Afterwards `ops` holds this operator alone, and a later sc or scn adds itself to it.
  c.space.assign(space);
  c.components.clear();
  c.pattern.reset();
  if (c.ops.size() == 1)
    c.ops[0] = op;
  else
    c.ops.assign(1, op);
}

// The last N operands as numbers, as Op::nums reads them, without an
// allocation per operator.
template <std::size_t N>
std::optional<std::array<double, N>> last_nums(const Op& op) {
  // Operands before the last N are not looked at: "9 1 2 m" reads as 1 and 2. One operand among
  // the last N that is no number makes the whole answer none.
  if (op.operands.size() < N) return std::nullopt;
  std::array<double, N> out;
  const std::size_t first = op.operands.size() - N;
  for (std::size_t i = 0; i < N; ++i) {
    auto x = num(op.operands[first + i]);
    if (!x) return std::nullopt;
    out[i] = *x;
  }
  return out;
}

Matrix six(const std::array<double, 6>& v) { return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}; }

// Reads from the front, unlike last_nums: "1 2 w" gives 1.
std::optional<double> first_num(const Op& op) {
  if (op.operands.empty()) return std::nullopt;
  return num(op.operands[0]);
}

// Takes whole values from 0 to `max`, written as integer or real: 1.0 passes, 1.5 doesn't. NaN
// gets past the range tests but differs from its own truncation, so it is refused too.
std::optional<std::uint32_t> small_code(const Object& o, std::uint32_t max) {
  auto v = num(o);
  if (!v || *v < 0 || *v > max || std::trunc(*v) != *v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// The array, its elements and the phase may each be a reference. One bad element refuses the whole
// pattern, so callers keep the dash they had. An empty array is a valid answer: a solid line.
std::optional<std::pair<std::vector<double>, double>> dash_of(const quarn_cos::document::Document& doc,
                                                              const Object* array, const Object* phase) {
  if (!array || !phase) return std::nullopt;
  auto arr = held::array_of(doc.resolve(*array));
  if (!arr || arr->size() > kMaxDash) return std::nullopt;
  std::vector<double> values;
  for (const auto& item : *arr) {
    ObjectPtr v = doc.resolve(item);
    auto x = num(*v);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    values.push_back(*x);
  }
  ObjectPtr p = doc.resolve(*phase);
  auto x = num(*p);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return std::pair(std::move(values), *x);
}

std::optional<Rect> rect_of(const quarn_cos::document::Document& doc, const Object* value) {
  if (!value) return std::nullopt;
  auto arr = held::array_of(doc.resolve(*value));
  if (!arr || arr->size() != 4) return std::nullopt;
  Rect r;
  for (std::size_t i = 0; i < 4; ++i) {
    ObjectPtr v = doc.resolve((*arr)[i]);
    auto x = num(*v);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    r[i] = *x;
  }
  // The corners may come in either order; they are sorted here, so [100 50 0 10] becomes 0, 10,
  // 100, 50.
  return Rect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// One resource dictionary in use, with its categories looked up once.
struct Resources {
  // Both are references, so the document and the dictionary must outlive this object.
  const quarn_cos::document::Document& doc;
  const Dict& dict;
  std::map<std::string, held::HeldDict, std::less<>> categories;

  const Dict* category(std::string_view key) {
    auto it = categories.find(key);
    // A category that is missing or unreadable is stored as an empty holder, so it too is looked
    // up only once. The map's nodes stay in place, which keeps the pointer returned below valid as
    // more are added.
    if (it == categories.end()) it = categories.emplace(std::string(key), held::dict_in_place(doc, dict.get(key))).first;
    return it->second ? it->second.get() : nullptr;
  }
  // Null stands for a missing category as well as a missing name; callers report both as a missing
  // resource.
  const Object* entry(std::string_view key, std::string_view name) {
    const Dict* d = category(key);
    return d ? d->get(name) : nullptr;
  }
};

}  // namespace

struct Interpreter::Impl {
  const quarn_cos::document::Document& doc;
  Device& device;
  quarn_cos::budget::DecodeBudget& budget;
  Options options;
  // Made on first need: a walk without text never builds it.
  std::shared_ptr<const quarn_fonts::pdf::Metrics> fallback;
  // Keyed by reference, so a font used under several names or in several forms is built once. A
  // font written directly in the resources has no reference and is held in LocalFonts alone.
  std::unordered_map<ObjRef, std::shared_ptr<const Font>> fonts_by_ref;
  std::shared_ptr<const Font> unselected;  // the font of runs before any Tf, made when first needed
  // The references of the forms now being drawn, outermost first. A form found in it again is a
  // cycle.
  std::vector<ObjRef> form_chain;
  std::size_t form_depth = 0;
  // Counts forms over the whole life of the interpreter and does not go down when a form ends,
  // unlike form_depth.
  std::uint64_t forms_entered = 0;
  // The walk's work so far; `spent` once a part ran out, which ends every
  // walk in progress.
  std::uint64_t operators = 0, glyphs = 0;
  bool spent = false;

  // Puts the limits in force into a PageWork to get the fault's message from it. Setting `spent`
  // makes the walk of an enclosing form or page stop too, at its next operator.
  void too_complex(std::size_t index, quarn_cos::budget::PageWork::Kind kind) {
    quarn_cos::budget::PageWork work;
    work.operators = options.max_operators;
    work.glyphs = options.max_glyphs;
    spent = true;
    device.fault({Fault::Kind::TooComplex, index, {}, work.exceeded(kind)});
  }

  Impl(const quarn_cos::document::Document& d, Device& dev, quarn_cos::budget::DecodeBudget& b, Options o)
      : doc(d), device(dev), budget(b), options(o) {}

  // Made when first needed: most walks never meet a missing font.
  const std::shared_ptr<const quarn_fonts::pdf::Metrics>& fallback_metrics() {
    // Built once and shared by every font that needs it here.
    if (!fallback)
      fallback = std::make_shared<const quarn_fonts::pdf::Metrics>(quarn_fonts::pdf::Metrics::fallback());
    return fallback;
  }

  // One object for the whole interpreter, made without a fault: showing text before Tf is not
  // reported when fallback_before_tf is set.
  const std::shared_ptr<const Font>& unselected_font() {
    if (!unselected) {
      auto font = std::make_shared<Font>();
      font->metrics = fallback_metrics();
      unselected = font;
    }
    return unselected;
  }
  using LocalFonts = std::map<std::string, std::shared_ptr<const Font>, std::less<>>;
  // Names mean something only within one resource dictionary, so this map belongs to a walk and
  // not to Impl.
  std::shared_ptr<const Font> load_font(Resources& res, std::string_view name, std::size_t op_index,
                                        LocalFonts& local);
  // The font that `value` (a Font entry, or an ExtGState's /Font element)
  // names; `name` is what a fault reports.
  std::shared_ptr<const Font> font_of(const Object* value, std::string_view name, std::size_t op_index);
  void walk(std::span<const Op> ops, Resources& res, Carry& carry);
  void draw_xobject(std::size_t index, const Op& op, Resources& res, const GraphicsState& gs);
  void form(std::size_t index, const Op& op, std::string_view name, std::optional<ObjRef> ref,
            held::HeldStream stream, Resources& res, const GraphicsState& gs);
  void ext_gstate(std::size_t index, const Op& op, Resources& res, GraphicsState& gs, LocalFonts& local);
};

std::shared_ptr<const Font> Interpreter::Impl::load_font(Resources& res, std::string_view name,
                                                        std::size_t op_index, LocalFonts& local) {
  // The font is stored whatever font_of made of it, so a missing font is reported once for a name
  // and not at each Tf.
  if (auto it = local.find(name); it != local.end()) return it->second;
  auto font = font_of(res.entry("Font", name), name, op_index);
  local.emplace(std::string(name), font);
  return font;
}

// Looks in this interpreter's fonts, then in the shared store, and builds the font only when
// neither has it. The result is not null: a value that is no font gets the fallback metrics and a
// fault.
std::shared_ptr<const Font> Interpreter::Impl::font_of(const Object* value, std::string_view name,
                                                       std::size_t op_index) {
  std::optional<ObjRef> ref = value ? value->as_ref() : std::nullopt;
  if (ref) {
    if (auto it = fonts_by_ref.find(*ref); it != fonts_by_ref.end()) return it->second;
    if (options.fonts)
      if (auto kept = options.fonts->find(*ref)) {
        fonts_by_ref.emplace(*ref, kept);
        return kept;
      }
  }
  auto font = std::make_shared<Font>();
  font->ref = ref;
  if (value) font->dict = held::dict_in_place(doc, *value);
  // A stream's dictionary passes as a font only with as_drawn; otherwise a stream is treated like
  // any value that is no dictionary.
  if (font->dict && (options.as_drawn || !(font->dict.holder() && font->dict.holder()->is_stream()))) {
    font->found = true;
    font->metrics = std::make_shared<const quarn_fonts::pdf::Metrics>(
        quarn_fonts::pdf::Metrics::from_dict(doc, *font->dict));
    auto vertical = vertical_writing(doc, *font->dict);
    if (!vertical) {
      // The font stays usable and is laid out horizontally; the error is kept for whoever needs to
      // know the writing mode.
      font->writing_mode_error = vertical.error();
    } else if (*vertical) {
      // The advance for each glyph in ems, downwards, unless DW2 gives another. Its second number
      // is in thousandths: -500 gives -0.5.
      font->vertical = -1.0;
      if (const Object* dfs = font->dict->get("DescendantFonts")) {
        auto arr = held::array_of(doc.resolve(*dfs));
        if (arr && !arr->empty()) {
          auto first = held::dict_of(doc.resolve((*arr)[0]));
          if (first)
            if (const Object* dw2 = first->get("DW2")) {
              auto w = held::array_of(doc.resolve(*dw2));
              if (w && w->size() == 2) {
                ObjectPtr second = doc.resolve((*w)[1]);
                if (auto x = num(*second); x && std::isfinite(*x)) font->vertical = *x / 1000.0;
              }
            }
        }
      }
    }
  } else {
    font->dict = {};
    font->metrics = fallback_metrics();
    device.fault({value ? Fault::Kind::Unreadable : Fault::Kind::MissingResource, op_index, std::string(name),
                  value ? "the font is not a dictionary" : ""});
  }
  std::shared_ptr<const Font> out = font;
  if (ref) {
    // The fallback made for a bad reference is kept here too, so its fault isn't repeated under
    // another name. The shared store gets only fonts that were found, so a failure doesn't spread
    // to other interpreters.
    fonts_by_ref.emplace(*ref, out);
    if (options.fonts && out->found) options.fonts->keep(*ref, out);
  }
  return out;
}

// Applies one ExtGState to `gs` key by key. A key that is absent or has an unusable value leaves
// that part of the state as it was, apart from the fill alpha just below and SMask.
void Interpreter::Impl::ext_gstate(std::size_t index, const Op& op, Resources& res, GraphicsState& gs,
                                   LocalFonts& local) {
  if (op.operands.empty()) return;
  auto name = op.operands[0].as_name();
  if (!name) return;
  // Comes before the lookup, so without gs_keeps_fill_alpha even a name that leads nowhere puts
  // the fill alpha back to 1.
  if (!options.gs_keeps_fill_alpha) gs.fill_alpha = 1;
  const Object* value = res.entry("ExtGState", *name);
  held::HeldDict dict = held::dict_in_place(doc, value);
  if (!dict) {
    device.fault({value ? Fault::Kind::Unreadable : Fault::Kind::MissingResource, index, std::string(*name),
                  value ? "the graphics state is not a dictionary" : ""});
    return;
  }
  // The selections are kept for writers that repeat them elsewhere. The
  // earliest are kept at the limit: an opacity or soft mask chosen early
  // is what the later ones, often line widths alone, would otherwise push
  // out. A name chosen again moves to the end.
  std::erase_if(gs.ext, [&](const ExtGStateUse& s) { return s.name == *name; });
  if (gs.ext.size() < kMaxExtGStates) {
    ExtGStateUse use{std::string(*name), std::nullopt};
    // The matrix is noted only for a real mask; a name such as None has no coordinates to keep.
    if (const Object* sm = dict->get("SMask")) {
      ObjectPtr r = doc.resolve(*sm);
      if (r->is_dict() || r->is_stream()) use.soft_mask_ctm = gs.ctm;
    }
    gs.ext.push_back(std::move(use));
  }
  // The font is the ExtGState's now, whether or not this walk reads it.
  if (dict->get("Font")) gs.text.font_from_gs = true;
  // Gives a null pointer for an absent key. The holder returned keeps a resolved object alive
  // while its value is read.
  auto entry = [&](std::string_view key) -> ObjectPtr {
    const Object* v = dict->get(key);
    return v ? doc.resolve(*v) : ObjectPtr();
  };
  // Any finite number is taken as it stands, with no clamping to the range from 0 to 1.
  if (auto v = entry("ca"))
    if (auto x = num(*v); x && std::isfinite(*x)) gs.fill_alpha = *x;
  if (auto v = entry("CA"))
    if (auto x = num(*v); x && std::isfinite(*x)) gs.stroke_alpha = *x;
  // A blend mode is a name or an array of names, of which the first alone is read: [/Multiply
  // /Screen] gives Multiply. Compatible means the same as Normal, and the flag remembers which of
  // them was written.
  if (auto v = entry("BM")) {
    std::optional<std::string> blend;
    if (auto nm = v->as_name()) {
      blend = std::string(*nm);
    } else if (const auto* arr = v->as_array(); arr && !arr->empty()) {
      ObjectPtr first = doc.resolve((*arr)[0]);
      if (auto nm2 = first->as_name()) blend = std::string(*nm2);
    }
    if (blend) {
      gs.blend = *blend == "Compatible" ? std::string("Normal") : *blend;
      gs.blend_compatible = *blend == "Compatible";
    }
  }
  if (const Object* sm = dict->get("SMask")) {
    // A reference is kept as a reference so that the mask can still be identified. It is resolved
    // only to see whether it leads to a name, which like a direct name clears the mask.
    if (sm->is_ref()) {
      ObjectPtr r = doc.resolve(*sm);
      if (r->as_name())
        gs.soft_mask.reset();
      else
        gs.soft_mask = *sm;
    } else if (sm->is_dict()) {
      gs.soft_mask = *sm;
    } else {
      gs.soft_mask.reset();
    }
    // A soft mask is placed by the matrix in force when it is set, so that matrix is kept with it;
    // a later cm must not move the mask.
    gs.soft_mask_ctm.reset();
    if (gs.soft_mask) gs.soft_mask_ctm = gs.ctm;
  }
  if (auto v = entry("RI"))
    if (auto nm = v->as_name()) gs.rendering_intent = std::string(*nm);
  if (auto v = entry("FL"))
    if (auto x = num(*v); x && std::isfinite(*x)) gs.flatness = *x;
  // These are kept as written, references included, and not acted on. A later ExtGState replaces
  // just the keys it holds, so the list is a merge of those applied so far.
  for (std::string_view key : {"BG", "BG2", "HT", "OP", "OPM", "TR", "TR2", "UCR", "UCR2", "op"})
    if (const Object* v = dict->get(key)) {
      auto at = std::find_if(gs.printing.begin(), gs.printing.end(), [&](const auto& p) { return p.first == key; });
      if (at != gs.printing.end())
        at->second = *v;
      else
        gs.printing.emplace_back(std::string(key), *v);
    }
  if (auto v = entry("LW"))
    if (auto x = num(*v); x && std::isfinite(*x)) gs.line_width = *x;
  if (auto v = entry("LC"))
    if (auto c = small_code(*v, 2)) gs.line_cap = *c;
  if (auto v = entry("LJ"))
    if (auto c = small_code(*v, 2)) gs.line_join = *c;
  if (auto v = entry("ML"))
    if (auto x = num(*v); x && std::isfinite(*x)) gs.miter_limit = *x;
  // The entry holds the array and the phase together: [[3 2] 0] is 3 on, 2 off, starting at 0.
  if (auto v = entry("D"))
    if (const auto* arr = v->as_array(); arr && arr->size() >= 2)
      if (auto d = dash_of(doc, &(*arr)[0], &(*arr)[1])) {
        gs.dash = std::move(d->first);
        gs.dash_phase = d->second;
      }
  // /Font [font size]: a font and its size, as Tf selects them. Anything but
  // two elements with a number second changes nothing; a first element that
  // is no font dictionary draws with the fallback.
  if (options.as_drawn && options.read_text)
    if (auto v = entry("Font"))
      if (const auto* arr = v->as_array(); arr && arr->size() == 2)
        if (auto size = num(*doc.resolve((*arr)[1]))) {
          // A 0 byte before the ExtGState's name keeps these apart from the
          // Font resources' names.
          std::string key = std::string(1, '\0') + std::string(*name);
          auto it = local.find(key);
          if (it == local.end()) it = local.emplace(key, font_of(&(*arr)[0], *name, index)).first;
          // font_name still holds what the last Tf chose; font_from_gs, set above, tells that the
          // font did not come from that name.
          gs.text.font = it->second;
          gs.text.size = *size;
        }
}

// Finds the object a Do names and passes it on by its Subtype. A subtype other than Image or Form
// draws nothing and raises no fault.
void Interpreter::Impl::draw_xobject(std::size_t index, const Op& op, Resources& res, const GraphicsState& gs) {
  if (op.operands.empty()) return;
  auto name = op.operands.back().as_name();
  if (!name) return;
  const Object* value = res.entry("XObject", *name);
  if (!value) {
    device.fault({Fault::Kind::MissingResource, index, std::string(*name), ""});
    return;
  }
  // Taken before resolving, since the resolved stream no longer tells which reference led to it;
  // form needs it to notice cycles.
  std::optional<ObjRef> ref = value->as_ref();
  held::HeldStream stream = held::stream_of(doc.resolve(*value));
  if (!stream) {
    device.fault({Fault::Kind::Unreadable, index, std::string(*name), "the object drawn is not a stream"});
    return;
  }
  // Tested before the subtype is read, so a hidden object with a broken subtype raises no fault.
  if (options.skip_hidden)
    if (const Object* oc = stream->dict.get("OC"); oc && device.hidden(*oc)) {
      device.skipped_hidden(index, op);
      return;
    }
  auto subtype = stream->dict.name("Subtype");
  // A kind given by reference is loaded; one that fails to load leaves
  // unknown what the XObject draws.
  ObjectPtr held_subtype;
  if (!subtype)
    if (const Object* s = stream->dict.get("Subtype"))
      if (auto r = s->as_ref()) {
        auto loaded = doc.try_get_reference(r->num, r->generation);
        if (!loaded) {
          device.fault(
              {Fault::Kind::Unreadable, index, std::string(*name), loaded.error().message(), loaded.error()});
          return;
        }
        // `subtype` is only a view of the name, so this holder must live as long as the view is
        // compared below.
        held_subtype = doc.resolve(**loaded);
        subtype = held_subtype->as_name();
      }
  if (subtype == "Image") {
    ImageDraw draw{index, op, std::string(*name), ref, std::move(stream), nullptr, {}, gs};
    device.image(draw);
  } else if (subtype == "Form") {
    form(index, op, *name, ref, std::move(stream), res, gs);
  }
}

// Draws a form: checks the limits, offers it to the device, then decodes, parses and walks its
// content. An enter_form that answers true is matched by a leave_form on each way out from there.
void Interpreter::Impl::form(std::size_t index, const Op& op, std::string_view name, std::optional<ObjRef> ref,
                             held::HeldStream stream, Resources& res, const GraphicsState& gs) {
  Matrix matrix;
  if (const Object* m = stream->dict.get("Matrix")) {
    auto arr = held::array_of(doc.resolve(*m));
    // As written, the matrix is read from the array itself. Otherwise elements are resolved and
    // those that are no numbers are passed over, and exactly six finite ones must remain: [1 0
    // null 0 1 5 7] reads as 1 0 0 1 5 7.
    if (arr && options.form_matrix_as_written) {
      if (auto parsed = Matrix::from_operands(*arr)) matrix = *parsed;
    } else if (arr) {
      std::vector<double> numbers;
      for (const Object& element : *arr)
        if (auto number = doc.resolve(element)->as_f64()) numbers.push_back(*number);
      if (numbers.size() == 6 && std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
        matrix = Matrix{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
    }
  }
  // Only handed to the device; the walk itself adds no clip for it.
  auto bbox = rect_of(doc, stream->dict.get("BBox"));
  FormDraw draw{index, op, std::string(name), ref, std::move(stream), matrix, bbox, gs, form_depth + 1};
  // Only a form with a reference can be recognised again. When this test is off or can't apply,
  // the depth limit below still ends the nesting.
  if (!options.reenter_forms && ref && std::find(form_chain.begin(), form_chain.end(), *ref) != form_chain.end()) {
    device.fault({Fault::Kind::FormCycle, index, std::string(name), ""});
    return;
  }
  if (form_depth >= options.max_form_depth) {
    device.fault({Fault::Kind::FormTooDeep, index, std::string(name), ""});
    return;
  }
  // Depth alone doesn't bound the work: ten levels that each draw the next one twice make 1024
  // drawings at the innermost. This limit is on the total.
  if (forms_entered >= options.max_forms) {
    device.fault({Fault::Kind::TooManyForms, index, std::string(name), ""});
    return;
  }
  // A device that declines gets no leave_form for this form, and the form doesn't count as
  // entered.
  if (!device.enter_form(draw)) return;
  ++forms_entered;
  auto decoded = options.strict_decode ? budget.decode_strict(*draw.stream) : budget.decode(*draw.stream);
  if (!decoded) {
    device.fault({Fault::Kind::Unreadable, index, std::string(name), decoded.error().message()});
    device.leave_form(draw);
    return;
  }
  Parsed parsed = parse(std::span<const std::uint8_t>(decoded->data(), decoded->size()));
  held::HeldDict own;
  // Resources that are present but no dictionary leave `own` empty and are treated as absent.
  if (const Object* r = draw.stream->dict.get("Resources")) own = held::dict_in_place(doc, *r);
  // Static because `inner` only refers to it.
  static const Dict kNone;
  Resources inner{doc, own ? *own : options.forms_inherit_resources ? res.dict : kNone, {}};
  // A new Carry gives the form its own saves and marked sections, so a stray Q or EMC inside can't
  // undo the caller's. The state is a copy, so nothing the form changes comes back out.
  Carry carry;
  carry.state = gs;
  // Form coordinates go through the form's matrix first, then through the matrix in force at the
  // Do.
  carry.state.ctm = matrix.then(gs.ctm);
  carry.state.depth = 0;
  if (ref) form_chain.push_back(*ref);
  ++form_depth;
  walk(parsed.ops, inner, carry);
  --form_depth;
  if (ref) form_chain.pop_back();
  // Reached also when the walk stopped early, so the device can rely on the pairing.
  device.leave_form(draw);
}

// Runs the operators in order against carry.state, which keeps the result for the caller. The same
// loop serves pages, forms and single pieces of content.
void Interpreter::Impl::walk(std::span<const Op> ops, Resources& res, Carry& carry) {
  std::map<std::string, std::shared_ptr<const Font>, std::less<>> local_fonts;
  GraphicsState& gs = carry.state;
  Path path;
  // The current point and the start of the subpath, in the operators' own coordinates. Empty means
  // there is no path yet.
  std::optional<std::array<double, 2>> current, start;
  // Set by W (false) or W* (true for the even-odd rule) and used up by the next painting operator.
  std::optional<bool> pending_clip;
  // Content read in pieces takes up what the last piece left, and leaves
  // its own, however the walk ends.
  struct Handover {
    Carry& carry;
    decltype(local_fonts)& fonts;
    Path& path;
    std::optional<std::array<double, 2>>&current, &start;
    std::optional<bool>& pending_clip;
    std::size_t count;
    // A destructor, because walk returns from several places. It refers to locals declared before
    // it, so they are still alive when it runs.
    ~Handover() {
      if (!carry.pieces) return;
      carry.open.fonts = std::move(fonts);
      carry.open.path = std::move(path);
      carry.open.current = current;
      carry.open.start = start;
      carry.open.pending_clip = pending_clip;
      // Adds the full length even when the walk stopped early, so operators of the next piece keep
      // their place in the numbering.
      carry.first_op += count;
    }
  };
  if (carry.pieces) {
    local_fonts = std::move(carry.open.fonts);
    path = std::move(carry.open.path);
    current = carry.open.current;
    start = carry.open.start;
    pending_clip = carry.open.pending_clip;
  }
  const std::size_t first = carry.pieces ? carry.first_op : 0;
  const Handover handover{carry, local_fonts, path, current, start, pending_clip, ops.size()};
  std::vector<Marked>& marked = carry.marked;
  std::size_t& hidden_depth = carry.hidden_depth;
  // What a Q with nothing saved goes back to, when saves are a bounded stack.
  const GraphicsState started = options.bounded_saves ? gs : GraphicsState{};

  // Moves from the start of the line, not from the end of the text shown: with leading 12 the new
  // line starts 12 units lower in text space.
  auto next_line = [&] {
    gs.text.tlm = Matrix::translate(0, -gs.text.leading).then(gs.text.tlm);
    gs.text.tm = gs.text.tlm;
  };

  // Lays out the strings and adjustments of one text operator, moves the text matrix past them,
  // and gives the run to the device.
  auto show = [&](std::size_t index, const Op& op, std::span<const Object> items, bool tj) {
    // Charged before any glyph is laid out: a string's bytes bound its glyphs.
    std::uint64_t bytes = 0;
    for (const auto& item : items)
      if (const auto* str = item.as_string()) bytes += str->bytes.size();
    // Compares with what is left rather than adding to the count, so a huge sum can't wrap. With a
    // limit of 1000 and 900 used, 100 bytes pass and 101 end the walk.
    if (bytes > options.max_glyphs - std::min(glyphs, options.max_glyphs)) {
      too_complex(index, quarn_cos::budget::PageWork::Kind::Glyphs);
      return;
    }
    glyphs += bytes;
    const Font* selected = gs.text.font.get();
    if (!selected && options.fallback_before_tf) selected = unselected_font().get();
    // Both matrices start as the current one. With no font selected they stay equal, the run has
    // no glyphs, and the device still hears of it.
    TextRun run{index, op, items, tj, {}, gs.text.tm, gs.text.tm, gs, selected};
    if (const Font* font = run.font) {
      const auto& m = *font->metrics;
      const double S = gs.text.size, H = gs.text.scaling, Tc = gs.text.char_spacing, Tw = gs.text.word_spacing;
      const bool vertical = font->vertical.has_value();
      const double V = font->vertical.value_or(0);
      double x = 0, y = 0;
      for (std::size_t item = 0; item < items.size(); ++item) {
        // A number in TJ moves back by thousandths of the font size: 120 at size 10 moves -1.2.
        // Horizontal scaling applies only to horizontal text.
        if (auto n = num(items[item])) {
          const double d = vertical ? -*n / 1000.0 * S : -*n / 1000.0 * S * H;
          (vertical ? y : x) += d;
          continue;
        }
        const auto* str = items[item].as_string();
        if (!str) continue;
        auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(str->bytes.data()),
                                                   str->bytes.size());
        std::size_t offset = 0;
        for (auto [code, len] : m.codes(bytes)) {
          Glyph g;
          g.code = code;
          g.item = item;
          g.offset = offset;
          g.length = len;
          g.width = m.width(code);
          // Word spacing goes with the single-byte code 32 only; a two-byte code of value 32 gets
          // none.
          g.word_space = code == 32 && len == 1;
          g.x = x;
          g.y = y;
          // Widths are in ems. Width 0.5 at size 10 with character spacing 1 and scaling 1
          // advances 6; a space with word spacing 2 advances 8. Vertical text uses the font's one
          // advance instead and no scaling.
          if (!vertical)
            g.dx = (g.width * S + Tc + (g.word_space ? Tw : 0)) * H;
          else
            g.dy = V * S + Tc + (g.word_space ? Tw : 0);
          x += g.dx;
          y += g.dy;
          offset += len;
          run.glyphs.push_back(g);
        }
      }
      // Only tm moves. tlm stays at the start of the line, which is where Td and T* count from.
      gs.text.tm = Matrix::translate(x, y).then(gs.text.tm);
      run.end_matrix = gs.text.tm;
    }
    device.text(run);
  };

  // The string is the last operand, so extra ones before it are dropped. The span points into
  // `op`.
  auto last_item = [](const Op& op) {
    return op.operands.empty() ? std::span<const Object>() : std::span<const Object>(&op.operands.back(), 1);
  };

  // Ends the current path: reports it, turns a pending clip into a real one, and clears everything
  // for the next path.
  auto paint = [&](std::size_t index, const Op& op, bool stroke, bool fill, bool even_odd, bool close) {
    PathPaint p{index, op, path, gs, stroke, fill, even_odd, close, pending_clip};
    // Comes before the clip is added, because W affects what is painted after this operator and
    // not this painting itself.
    device.path(p);
    if (pending_clip) {
      // Clips are shared pointers, so saving the state doesn't copy their paths. At the limit the
      // path is dropped and clips_dropped says that the list is incomplete.
      if (gs.clips.size() < options.max_clips)
        gs.clips.push_back(std::make_shared<const Clip>(Clip{std::move(path), gs.ctm, *pending_clip, index}));
      else
        gs.clips_dropped = true;
    }
    path.segments.clear();
    current.reset();
    start.reset();
    pending_clip.reset();
  };

  // Operators whose state no reader of this walk asks for.
  auto ignored = [&](OpCode code) {
    if (is_path_construction(code) || is_path_painting(code) || is_clipping(code)) return !options.read_paths;
    if (is_colour(code))
      return !options.read_colour ||
             (!options.fill_colour_spaces && (code == OpCode::cs || code == OpCode::sc || code == OpCode::scn));
    return false;
  };

  for (std::size_t at = 0; at < ops.size(); ++at) {
    const std::size_t index = first + at;
    // Tested before each operator, so a limit that ran out inside a form also stops the caller's
    // walk here.
    if (spent || device.done()) return;
    // Counts over all forms and pieces, hidden operators included. Exactly max_operators are
    // carried out; the next one raises the fault.
    if (++operators > options.max_operators) {
      too_complex(index, quarn_cos::budget::PageWork::Kind::Operators);
      return;
    }
    const Op& op = ops[at];
    const OpCode code = op_code(op.name);
    const auto& args = op.operands;

    // Inside a hidden section only the nesting is followed: nothing is reported, and even q, Q and
    // cm have no effect.
    if (hidden_depth > 0) {
      if (code == OpCode::BMC || code == OpCode::BDC) {
        ++hidden_depth;
      } else if (code == OpCode::EMC) {
        // The EMC that brings the depth to zero closes the section that was hidden. Nested ones
        // were only counted, so a single entry is removed, without an end_marked.
        if (--hidden_depth == 0 && !marked.empty()) marked.pop_back();
      }
      continue;
    }

    device.before(index, op, gs);
    if (ignored(code)) {
      device.after(index, op, gs);
      continue;
    }
    switch (code) {
      case OpCode::q:
        if (options.bounded_saves) {
          // With bounded saves a q past the limit is lost: depth stays, and a later Q takes back
          // the last state that was saved.
          if (carry.saved.size() < options.max_saved) {
            carry.saved.push_back(gs);
            ++gs.depth;
          } else {
            device.unsaved(index, op);
          }
          break;
        }
        if (carry.saved.size() >= options.max_saved) {
          // Here a q past the limit is counted so that its Q still pairs with it. With room for 2,
          // the third q saves nothing, the first Q only lowers the count, and the second Q
          // restores what the second q saved.
          ++carry.unsaved;
          device.unsaved(index, op);
        } else {
          carry.saved.push_back(gs);
        }
        // Comes after the copy was saved, so the saved state holds the old depth and restoring it
        // needs no decrement.
        ++gs.depth;
        break;
      // Uncounted saves are the innermost, so they are used up before the stack. Without bounded
      // saves a Q with nothing to match is ignored.
      case OpCode::Q:
        if (options.bounded_saves && carry.saved.empty()) {
          gs = started;
        } else if (carry.unsaved > 0) {
          --carry.unsaved;
          --gs.depth;
        } else if (!carry.saved.empty()) {
          gs = std::move(carry.saved.back());
          carry.saved.pop_back();
        }
        break;
      case OpCode::cm:
        // Extra operands before the six are dropped, as readers that place
        // text by the last six do; ignoring the operator would put the page's
        // contents somewhere other than where they are seen.
        if (auto m = last_nums<6>(op)) gs.ctm = six(*m).then(gs.ctm);
        break;
      case OpCode::w:
        // A missing or non-finite number leaves the old width. The text operators Tc, Tw, TL and
        // Ts go to 0 instead.
        if (auto x = first_num(op); x && std::isfinite(*x)) gs.line_width = *x;
        break;
      case OpCode::J:
        if (!args.empty())
          if (auto c2 = small_code(args[0], 2)) gs.line_cap = *c2;
        break;
      case OpCode::j:
        if (!args.empty())
          if (auto c2 = small_code(args[0], 2)) gs.line_join = *c2;
        break;
      case OpCode::M:
        if (auto x = first_num(op); x && std::isfinite(*x)) gs.miter_limit = *x;
        break;
      case OpCode::d:
        if (auto dash = dash_of(doc, args.size() > 0 ? &args[0] : nullptr, args.size() > 1 ? &args[1] : nullptr)) {
          gs.dash = std::move(dash->first);
          gs.dash_phase = dash->second;
        }
        break;
      case OpCode::gs:
        ext_gstate(index, op, res, gs, local_fonts);
        break;
      case OpCode::ri:
        // Cleared first, so an ri without a name leaves no intent rather than the old one.
        gs.rendering_intent.reset();
        if (!args.empty())
          if (auto nm = args[0].as_name()) gs.rendering_intent = std::string(*nm);
        break;
      case OpCode::i:
        if (auto x = first_num(op); x && std::isfinite(*x)) gs.flatness = *x;
        break;
      case OpCode::cs:
      case OpCode::CS: {
        Colour& c2 = code == OpCode::cs ? gs.fill : gs.stroke;
        std::optional<std::string_view> nm = args.empty() ? std::nullopt : args[0].as_name();
        // Without a name the space falls back to DeviceGray. Components stay empty until a colour
        // is set; the space's initial colour is not filled in.
        reset_colour(c2, nm.value_or("DeviceGray"), op);
        break;
      }
      case OpCode::g:
      case OpCode::G:
      case OpCode::rg:
      case OpCode::RG:
      case OpCode::k:
      case OpCode::K: {
        const bool fill = code == OpCode::g || code == OpCode::rg || code == OpCode::k;
        // Fill colours are read strictly unless loose_fill_operands is set; stroke colours take
        // the loose way below in either case.
        if (fill && !options.loose_fill_operands) {
          // Only the numbers the operator takes count, and a bad set of
          // them changes nothing.
          std::array<double, 4> v{};
          std::size_t n = 0;
          if (code == OpCode::g) {
            if (auto x = first_num(op)) {
              v[0] = *x;
              n = 1;
            }
          } else if (code == OpCode::rg) {
            if (auto x = last_nums<3>(op)) {
              std::copy(x->begin(), x->end(), v.begin());
              n = 3;
            }
          } else if (auto x = last_nums<4>(op)) {
            v = *x;
            n = 4;
          }
          // A zero count means that operands were missing or no numbers. Leaving here keeps the
          // old colour whole, since nothing has been changed yet.
          if (n == 0 || !std::all_of(v.begin(), v.begin() + n, [](double x) { return std::isfinite(x); }))
            break;
          reset_colour(gs.fill,
                       code == OpCode::g    ? "DeviceGray"
                       : code == OpCode::rg ? "DeviceRGB"
                                            : "DeviceCMYK",
                       op);
          gs.fill.components.assign(v.begin(), v.begin() + n);
          break;
        }
        Colour& c2 = fill ? gs.fill : gs.stroke;
        reset_colour(c2,
                     (code == OpCode::g || code == OpCode::G)     ? "DeviceGray"
                     : (code == OpCode::rg || code == OpCode::RG) ? "DeviceRGB"
                                                                  : "DeviceCMYK",
                     op);
        // The loose reading takes every number among the operands, so the count may not match the
        // space: "1 0 rg" leaves two components.
        for (const auto& a : args)
          if (auto x = num(a)) c2.components.push_back(*x);
        break;
      }
      case OpCode::sc:
      case OpCode::scn:
      case OpCode::SC:
      case OpCode::SCN: {
        const bool fill = code == OpCode::sc || code == OpCode::scn;
        Colour& c2 = fill ? gs.fill : gs.stroke;
        const std::string_view select = fill ? "cs" : "CS";
        // Drops all but the operator that chose the space, then adds this one, so `ops` holds what
        // is needed to set the colour again. An earlier sc or scn is replaced, not piled up.
        std::erase_if(c2.ops, [&](const Op& o) { return o.name != select; });
        c2.ops.push_back(op);
        c2.components.clear();
        c2.pattern.reset();
        // Numbers are components and a name is a pattern: "0.2 0.4 /P1 scn" gives two components
        // and the pattern P1.
        for (const auto& a : args)
          if (auto x = num(a))
            c2.components.push_back(*x);
          else if (auto nm = a.as_name())
            c2.pattern = std::string(*nm);
        break;
      }
      case OpCode::m:
        if (auto v2 = last_nums<2>(op)) {
          current = start = std::array<double, 2>{(*v2)[0], (*v2)[1]};
          path.segments.push_back({Segment::Kind::Move, {*current}});
        }
        break;
      case OpCode::l:
        if (auto v2 = last_nums<2>(op)) {
          // A line without a point to start from is still recorded; `start` stays empty then.
          current = std::array<double, 2>{(*v2)[0], (*v2)[1]};
          path.segments.push_back({Segment::Kind::Line, {*current}});
        }
        break;
      case OpCode::c:
        if (auto v2 = last_nums<6>(op)) {
          const auto& a = *v2;
          current = std::array<double, 2>{a[4], a[5]};
          path.segments.push_back({Segment::Kind::Curve, {{{a[0], a[1]}, {a[2], a[3]}, {a[4], a[5]}}}});
        }
        break;
      case OpCode::v:
        if (auto v2 = last_nums<4>(op)) {
          const auto& a = *v2;
          // The first control point of v is the current point. With none, the curve's own end
          // point stands in.
          const auto from = current.value_or(std::array<double, 2>{a[2], a[3]});
          current = std::array<double, 2>{a[2], a[3]};
          path.segments.push_back({Segment::Kind::Curve, {{from, {a[0], a[1]}, {a[2], a[3]}}}});
        }
        break;
      case OpCode::y:
        if (auto v2 = last_nums<4>(op)) {
          const auto& a = *v2;
          current = std::array<double, 2>{a[2], a[3]};
          // In y the second control point is the end point, hence the repeated pair.
          path.segments.push_back({Segment::Kind::Curve, {{{a[0], a[1]}, {a[2], a[3]}, {a[2], a[3]}}}});
        }
        break;
      case OpCode::h:
        // Does nothing on an empty path. Otherwise drawing goes on from where the subpath began.
        if (!path.segments.empty()) {
          path.segments.push_back({Segment::Kind::Close, {}});
          current = start;
        }
        break;
      case OpCode::re:
        if (auto v2 = last_nums<4>(op)) {
          const auto& a = *v2;
          // p[0] holds the corner and p[1] the width and height, which may be negative;
          // Path::points reads them the same way.
          path.segments.push_back({Segment::Kind::Rect, {{{a[0], a[1]}, {a[2], a[3]}}}});
          current = start = std::array<double, 2>{a[0], a[1]};
        }
        break;
      // The flags are stroke, fill, even-odd and close, in that order.
      case OpCode::S: paint(index, op, true, false, false, false); break;
      case OpCode::s: paint(index, op, true, false, false, true); break;
      case OpCode::f:
      case OpCode::F: paint(index, op, false, true, false, false); break;
      case OpCode::f_star: paint(index, op, false, true, true, false); break;
      case OpCode::B: paint(index, op, true, true, false, false); break;
      case OpCode::B_star: paint(index, op, true, true, true, false); break;
      case OpCode::b: paint(index, op, true, true, false, true); break;
      case OpCode::b_star: paint(index, op, true, true, true, true); break;
      // Paints nothing, but must go through paint so that a pending W takes effect and the path
      // ends.
      case OpCode::n: paint(index, op, false, false, false, false); break;
      // Only noted here; the clip is made by the painting operator that follows.
      case OpCode::W: pending_clip = false; break;
      case OpCode::W_star: pending_clip = true; break;
      case OpCode::BT:
        // Only the two matrices start afresh; font, size and spacing carry over from one text
        // object to the next.
        gs.text.tm = gs.text.tlm = Matrix::identity();
        break;
      case OpCode::Tc: gs.text.char_spacing = first_num(op).value_or(0); break;
      case OpCode::Tw: gs.text.word_spacing = first_num(op).value_or(0); break;
      case OpCode::TL: gs.text.leading = first_num(op).value_or(0); break;
      case OpCode::Ts: gs.text.rise = first_num(op).value_or(0); break;
      case OpCode::Tz: {
        auto x = first_num(op);
        // The operand is a percentage: 80 gives 0.8, and no number gives 1.
        gs.text.scaling = x ? *x / 100.0 : 1.0;
        break;
      }
      case OpCode::Tr:
        if (options.as_drawn) {
          // Toward zero, saturated; no number (or NaN) is the default 0.
          gs.text.render_mode = 0;
          if (auto x = first_num(op); x && !std::isnan(*x))
            // 2^63 is the first double past the signed range.
            gs.text.render_mode = *x >= 9223372036854775808.0    ? std::numeric_limits<std::int64_t>::max()
                                  : *x <= -9223372036854775808.0 ? std::numeric_limits<std::int64_t>::min()
                                                                 : static_cast<std::int64_t>(*x);
          break;
        }
        // -1 marks a mode that couldn't be read as an integer, so readers can tell it from mode 0.
        gs.text.render_mode = -1;
        if (!args.empty() && num(args[0]))
          if (auto x = args[0].as_int()) gs.text.render_mode = *x;
        break;
      case OpCode::Tf:
        // Size and name are taken each on its own, so "/F1 Tf" changes the font and keeps the
        // size. Without read_text only the name is recorded and no font is loaded.
        if (args.size() >= 2)
          if (auto x = num(args[1])) gs.text.size = *x;
        if (!args.empty())
          if (auto nm = args[0].as_name()) {
            gs.text.font_name = std::string(*nm);
            gs.text.font_from_gs = false;
            if (options.read_text) gs.text.font = load_font(res, *nm, index, local_fonts);
          }
        break;
      case OpCode::Td:
      case OpCode::TD:
        if (auto v2 = last_nums<2>(op)) {
          // TD also sets the leading to the opposite of its vertical move: "0 -14 TD" gives 14.
          if (code == OpCode::TD) gs.text.leading = -(*v2)[1];
          gs.text.tlm = Matrix::translate((*v2)[0], (*v2)[1]).then(gs.text.tlm);
          gs.text.tm = gs.text.tlm;
        }
        break;
      case OpCode::Tm:
        // Replaces both matrices rather than adding to them, and changes neither when a number is
        // missing.
        if (auto m = last_nums<6>(op)) gs.text.tm = gs.text.tlm = six(*m);
        break;
      case OpCode::T_star: next_line(); break;
      case OpCode::Tj: show(index, op, last_item(op), false); break;
      case OpCode::TJ: {
        std::span<const Object> items;
        if (!args.empty())
          if (const auto* arr = args.back().as_array()) items = std::span<const Object>(*arr);
        // Called even without an array, so the device still sees the operator as an empty run.
        show(index, op, items, true);
        break;
      }
      case OpCode::quote:
        // The move comes first, so the string lands on the new line.
        next_line();
        show(index, op, last_item(op), false);
        break;
      case OpCode::dquote:
        if (!args.empty()) {
          // The operands are word spacing, character spacing and string. Both spacings are set
          // before the string is shown and stay in force after it.
          if (auto x = num(args[0])) gs.text.word_spacing = *x;
          if (args.size() >= 2)
            if (auto x = num(args[1])) gs.text.char_spacing = *x;
        }
        next_line();
        show(index, op, last_item(op), false);
        break;
      case OpCode::Do:
        draw_xobject(index, op, res, gs);
        // Unless do_keeps_path is set, Do ends an unfinished path and drops a clip that was
        // waiting for it.
        if (!options.do_keeps_path) {
          path.segments.clear();
          current.reset();
          start.reset();
          pending_clip.reset();
        }
        break;
      case OpCode::BI:
        // Empty when the image's dictionary couldn't be read; nothing is drawn then.
        if (op.inline_image) {
          ImageDraw draw{index, op, {}, std::nullopt, {}, &op.inline_image->first, op.inline_image->second, gs};
          device.image(draw);
        }
        break;
      case OpCode::sh:
        if (!args.empty())
          if (auto nm = args[0].as_name()) {
            const Object* value = res.entry("Shading", *nm);
            if (!value) {
              device.fault({Fault::Kind::MissingResource, index, std::string(*nm), ""});
              // The operator is still there to be painted or rewritten; the
              // device gets it with no shading behind it.
              device.shading(ShadingDraw{index, op, std::string(*nm), {}, gs});
            } else {
              ShadingDraw draw{index, op, std::string(*nm), held::resolve_in_place(doc, *value), gs};
              device.shading(draw);
            }
          }
        break;
      case OpCode::BMC:
      case OpCode::BDC: {
        Marked mk;
        mk.op_index = index;
        mk.bdc = code == OpCode::BDC;
        if (!args.empty())
          if (auto nm = args[0].as_name()) mk.tag = std::string(*nm);
        // Kept as found, possibly a reference, because that is what device.hidden is asked about.
        const Object* oc_value = nullptr;
        if (mk.bdc && args.size() >= 2) {
          if (auto nm = args[1].as_name()) {
            mk.properties_name = std::string(*nm);
            oc_value = res.entry("Properties", *nm);
            mk.properties = held::dict_in_place(doc, oc_value);
          } else {
            oc_value = &args[1];
            // Kept past this operator (the section may close in a later
            // content unit), so an inline dictionary is copied.
            if (args[1].is_ref())
              mk.properties = held::dict_in_place(doc, args[1]);
            else
              mk.properties = held::dict_of(std::make_shared<const Object>(args[1]));
          }
        }
        // Only a BDC tagged OC names optional content; other tags with properties don't hide
        // anything.
        mk.optional_content = mk.bdc && mk.tag == "OC";
        const bool parent_hidden = !marked.empty() && marked.back().hidden;
        mk.hidden = parent_hidden;
        if (options.skip_hidden && mk.optional_content && oc_value && device.hidden(*oc_value)) {
          mk.hidden = true;
          device.skipped_hidden(index, op);
          // The section goes on the stack so that its EMC finds it, but the device gets no
          // begin_marked. Depth 1 counts this section itself.
          marked.push_back(std::move(mk));
          hidden_depth = 1;
          continue;  // the section's operators are not reported
        }
        marked.push_back(std::move(mk));
        device.begin_marked(marked.back());
        break;
      }
      case OpCode::EMC:
        if (!marked.empty()) {
          Marked open = std::move(marked.back());
          // Removed before the device is told, so during end_marked the stack shows only the
          // enclosing sections. An EMC with nothing open is ignored.
          marked.pop_back();
          device.end_marked(open, index);
        }
        break;
      // Operators without an effect on this state, such as ET, BX or MP, still get their before
      // and after.
      default:
        break;
    }
    device.after(index, op, gs);
  }
}

// The pointer is copied under the lock, so the font stays valid for the caller whatever other
// threads do next.
std::shared_ptr<const Font> FontStore::find(ObjRef ref) const {
  const std::lock_guard lock(mutex_);
  auto it = fonts_.find(ref);
  return it == fonts_.end() ? nullptr : it->second;
}

// The first font kept for a reference stays, and a full store takes no more; callers go on with
// their own copy. Keys are bare references, so one store suits one document.
void FontStore::keep(ObjRef ref, std::shared_ptr<const Font> font) {
  if (!font) return;
  const std::lock_guard lock(mutex_);
  if (fonts_.size() >= kMaxFonts) return;
  fonts_.try_emplace(ref, std::move(font));
}

// The document, device and budget are held by reference and must outlive the interpreter.
Interpreter::Interpreter(const quarn_cos::document::Document& document, Device& device,
                         quarn_cos::budget::DecodeBudget& budget, Options options)
    : impl_(std::make_unique<Impl>(document, device, budget, options)) {}

// Defined here because destroying the pointer needs the complete Impl.
Interpreter::~Interpreter() = default;

// Resource lookups start afresh for each call, while work counts and fonts by reference go on from
// earlier calls. For content in pieces the same `carry` must be passed each time, in order.
void Interpreter::run(std::span<const Op> ops, const Dict& resources, Carry& carry) {
  Resources res{impl_->doc, resources, {}};
  impl_->walk(ops, res, carry);
}

void Interpreter::run(std::span<const Op> ops, const Dict& resources, const Matrix& ctm) {
  Carry carry;
  carry.state.ctm = ctm;
  run(ops, resources, carry);
}

// Walks a whole page. A content stream that can't be decoded is reported and left out, and the
// others are still drawn. Resources are read from the page dictionary itself, so inherited ones
// must already be in it.
void Interpreter::run_page(const Dict& page, const Matrix& ctm) {
  std::vector<std::string> pieces;
  if (const Object* contents = page.get("Contents")) {
    auto decoded = impl_->budget.decode_contents(impl_->doc, *contents);
    for (auto& d : decoded) {
      if (!d) {
        impl_->device.fault({Fault::Kind::Unreadable, 0, "Contents", d.error().message()});
        continue;
      }
      pieces.emplace_back(d->begin(), d->end());
    }
  }
  // Joined before parsing, because an operator's operands may stand in one stream and its keyword
  // in the next.
  Pieces joined = Pieces::join(pieces);
  // One operator past the walk's limit is enough to tell that the page is
  // too complex: the rest is never held.
  std::vector<Op> ops;
  Ops reader(joined.span(), joined.bounds);
  while (auto op = reader.next()) {
    ops.push_back(std::move(*op));
    // With a limit of 1000 this holds at most 1001 operators; the last is the one at which walk
    // raises its fault.
    if (ops.size() > impl_->options.max_operators) break;
  }
  held::HeldDict resources = held::dict_in_place(impl_->doc, page.get("Resources"));
  // Must live until run returns, since the walk only refers to it.
  Dict empty;
  run(ops, resources ? *resources : empty, ctm);
}

// Walks operators without a document behind them. A gs or Do then finds no resource, and the
// device gets a missing-resource fault.
void run_operators(std::span<const Op> ops, Device& device, Carry& carry, Options options) {
  // Nothing is looked up in it: the walk has no resources to name objects.
  const auto document = quarn_cos::document::Document::new_empty();
  auto budget = quarn_cos::budget::DecodeBudget::page();
  // Overrides the caller's choice: with no resources each Tf would raise a fault for a font that
  // can't be found.
  options.read_text = false;
  Interpreter interpreter(document, device, budget, options);
  static const Dict kNone;
  interpreter.run(ops, kNone, carry);
}

void run_operators(std::span<const Op> ops, Device& device, const Matrix& ctm, Options options) {
  Carry carry;
  carry.state.ctm = ctm;
  run_operators(ops, device, carry, options);
}

// Lets other code read a dash under the same rules as the walk: at most 32 finite numbers and a
// finite phase, or none.
std::optional<std::pair<std::vector<double>, double>> dash_pattern(const quarn_cos::document::Document& document,
                                                                  const Object* array, const Object* phase) {
  return dash_of(document, array, phase);
}

}  // namespace quarn_content
