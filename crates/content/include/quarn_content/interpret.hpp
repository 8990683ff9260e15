#pragma once
// The one interpreter of page content. It keeps the graphics state (q/Q,
// CTM, line and colour state, ExtGState), the text state and text matrices,
// the resources in force (a form without /Resources uses its caller's,
// unless Options say otherwise),
// the marked-content stack and optional-content visibility, and descends
// into form XObjects under cycle, depth and count guards, charging every
// decode to the caller's budget. What it finds it hands to a Device: glyph
// runs with their codes and positions, painted and clipping paths, images,
// shadings, forms entered and left, marked content opened and closed.
//
// Features are Devices; none of them keeps a graphics-state stack of its
// own. A device sees every operator before and after it takes effect, so one
// that splices content can record where each operator lies.
//
// Operator indices are positions in the operator list being walked: the
// caller's list for the content it passed, the form's own list inside a form
// (enter_form/leave_form bracket those).

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_content {

// The operators the interpreter acts on; everything else is Other.
enum class OpCode : std::uint8_t {
  Other,
  // graphics state
  q, Q, cm, w, J, j, M, d, ri, i, gs,
  // colour
  CS, cs, SC, SCN, sc, scn, G, g, RG, rg, K, k,
  // path construction
  m, l, c, v, y, h, re,
  // path painting and clipping
  S, s, f, F, f_star, B, B_star, b, b_star, n, W, W_star,
  // text objects, state, positioning and showing
  BT, ET, Tc, Tw, Tz, TL, Tf, Tr, Ts, Td, TD, Tm, T_star, Tj, TJ, quote, dquote,
  // Type 3 glyph metrics
  d0, d1,
  // XObjects, inline images, shadings
  Do, BI, sh,
  // marked content
  MP, DP, BMC, BDC, EMC,
  // compatibility sections
  BX, EX,
};

OpCode op_code(std::string_view name);

// The kinds of operator that walkers outside the interpreter ask about, so
// that each list is written once.

// Path construction: m, l, c, v, y, h, re.
constexpr bool is_path_construction(OpCode code) {
  using enum OpCode;
  switch (code) {
    case m: case l: case c: case v: case y: case h: case re: return true;
    default: return false;
  }
}

// Path painting, n included: every operator that ends a path.
constexpr bool is_path_painting(OpCode code) {
  using enum OpCode;
  switch (code) {
    case S: case s: case f: case F: case f_star: case B: case B_star: case b: case b_star: case n: return true;
    default: return false;
  }
}

// W and W*, which make the path being built a clip when it is ended.
constexpr bool is_clipping(OpCode code) { return code == OpCode::W || code == OpCode::W_star; }

// Colour spaces and colours, for filling and stroking.
constexpr bool is_colour(OpCode code) {
  using enum OpCode;
  switch (code) {
    case CS: case cs: case SC: case SCN: case sc: case scn: case G: case g: case RG: case rg: case K: case k:
      return true;
    default: return false;
  }
}

// Text showing: Tj, TJ, ' and ".
constexpr bool is_text_showing(OpCode code) {
  using enum OpCode;
  return code == Tj || code == TJ || code == quote || code == dquote;
}

// Operators that may leave a mark on the page: path painting other than n,
// text showing, XObjects, inline images and shadings.
constexpr bool is_marking(OpCode code) {
  using enum OpCode;
  return (is_path_painting(code) && code != n) || is_text_showing(code) || code == Do || code == BI || code == sh;
}

// A colour as the content set it: the space's name as given (a device space
// or a /ColorSpace resource name), the last components (none for the space's
// initial colour, as after cs or before any colour operator), the pattern
// named by scn, and the operators that set it (the space selection, then the
// colour) so a writer can repeat them.
struct Colour {
  std::string space = "DeviceGray";
  std::vector<double> components;
  std::optional<std::string> pattern;
  std::vector<Op> ops;
};

// A font as Tf selected it. `found` is false when the resource is missing or
// is not a dictionary; the metrics are then the fallback's.
struct Font {
  bool found = false;
  quarn_cos::held::HeldDict dict;
  std::optional<quarn_cos::object::ObjRef> ref;
  std::shared_ptr<const quarn_fonts::pdf::Metrics> metrics;
  // Vertical writing: the displacement per unit of font size along y for each
  // glyph (the font's DW2 second value / 1000, else -1). Empty for horizontal
  // writing, and when the writing mode could not be read (see below).
  std::optional<double> vertical;
  // Why the writing mode could not be read, when it could not.
  std::optional<std::string> writing_mode_error;
};

// Fonts one walk read, for the walks after it over the same document. A
// caller that walks many pages of a document whose font objects stay as
// they are (the passes of one operation) gives each interpreter the same
// store, and a font named by reference is read once instead of once per
// page and form. Only fonts that were found are kept, so a missing or broken
// font is reported by every walk that meets it. At most kMaxFonts are kept;
// past that, walks read their own as without a store. Walks on several
// threads may share one store (each over a copy of the same document):
// a font is then read once for all of them.
class FontStore {
 public:
  static constexpr std::size_t kMaxFonts = 4096;
  std::shared_ptr<const Font> find(quarn_cos::object::ObjRef ref) const;
  void keep(quarn_cos::object::ObjRef ref, std::shared_ptr<const Font> font);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<quarn_cos::object::ObjRef, std::shared_ptr<const Font>> fonts_;
};

// One ExtGState selection by gs, in the order made; a selection whose
// dictionary has a soft mask remembers the CTM it was made under.
struct ExtGStateUse {
  std::string name;
  std::optional<Matrix> soft_mask_ctm;
  bool operator==(const ExtGStateUse&) const = default;
};

struct TextState {
  double char_spacing = 0;   // Tc
  double word_spacing = 0;   // Tw
  double scaling = 1;        // Tz / 100
  double leading = 0;        // TL
  double size = 0;           // Tf's size
  double rise = 0;           // Ts
  std::int64_t render_mode = 0;  // Tr; -1 when its operand was not an integer (see Options::as_drawn)
  std::string font_name;     // Tf's resource name; empty before any Tf
  // An ExtGState with /Font came after the last Tf: the font in force is
  // the ExtGState's (read only with Options::as_drawn), not font_name's.
  bool font_from_gs = false;
  std::shared_ptr<const Font> font;
  // Inside BT..ET the text matrix and line matrix; a q/Q pair keeps them too.
  Matrix tm, tlm;
};

struct Clip;

struct GraphicsState {
  Matrix ctm;
  std::optional<double> line_width;  // none until set (the default is 1)
  std::uint32_t line_cap = 0;
  std::uint32_t line_join = 0;
  double miter_limit = 10;
  std::vector<double> dash;
  double dash_phase = 0;
  Colour fill, stroke;
  double fill_alpha = 1, stroke_alpha = 1;
  std::string blend = "Normal";  // Compatible reads as Normal
  // The blend mode was named Compatible: the same paint as Normal, but not
  // the same setting, for a writer that compares what two states say.
  bool blend_compatible = false;
  // The soft mask named by the last ExtGState with /SMask (the value as it
  // stood there); none for /None.
  std::optional<quarn_cos::object::Object> soft_mask;
  // The CTM in force when that soft mask was set, which places it.
  std::optional<Matrix> soft_mask_ctm;
  // ri, or an ExtGState's /RI; none until set or when ri's operand is not a
  // name.
  std::optional<std::string> rendering_intent;
  // i, or an ExtGState's /FL; none until set.
  std::optional<double> flatness;
  // The printing parameters an ExtGState set (/TR, /TR2, /OP, /op, /OPM,
  // /BG, /BG2, /UCR, /UCR2, /HT), each key once with its latest raw value,
  // in the order first set.
  std::vector<std::pair<std::string, quarn_cos::object::Object>> printing;
  // The ExtGStates selected (those found), in the order last selected: at
  // most 128, a new one selected past that is applied but not kept.
  std::vector<ExtGStateUse> ext;
  TextState text;
  // q operators open in the content being walked (kept or counted past
  // Options::max_saved); a form's content starts at 0.
  std::size_t depth = 0;
  // The clipping paths in force, oldest first; a form's content starts with
  // its caller's. Past Options::max_clips no more are kept and clips_dropped
  // is set, so a reader can tell that the clip is not fully known.
  std::vector<std::shared_ptr<const Clip>> clips;
  bool clips_dropped = false;
};

struct Segment {
  enum class Kind : std::uint8_t { Move, Line, Curve, Close, Rect };
  Kind kind;
  // Move/Line: p[0]. Curve: p[0], p[1] control points and p[2] the end (v and
  // y already expanded). Rect: p[0] the corner, p[1] width and height.
  std::array<std::array<double, 2>, 3> p{};
};

// A path in the user space of the CTM it was painted under.
struct Path {
  std::vector<Segment> segments;
  // The corner points in user space, curves by their end points only.
  std::vector<std::array<double, 2>> points() const;
};

// A clipping path set by W or W* and the painting operator after it: the
// path in the user space of `ctm`.
struct Clip {
  Path path;
  Matrix ctm;
  bool even_odd = false;
  std::size_t op_index = 0;  // the painting operator, in the list being walked
};

// A painted path (including n, which paints nothing but may clip).
struct PathPaint {
  std::size_t op_index;
  const Op& op;
  const Path& path;
  const GraphicsState& state;
  bool stroke = false, fill = false, even_odd = false, close = false;
  // Set when W or W* came before this painting operator; the clip takes
  // effect after the painting.
  std::optional<bool> clip_even_odd;
};

struct Glyph {
  std::uint32_t code = 0;
  std::size_t item = 0;    // index into TextRun::items
  std::size_t offset = 0;  // byte offset of the code in its string
  std::size_t length = 0;  // its bytes
  double width = 0;        // horizontal advance per unit of font size
  bool word_space = false; // a one-byte code 32, which Tw widens
  // Where the glyph's origin lies, in text space relative to the run's start
  // (before Ts rise), and the displacement after it (with Tc, Tw, Tz).
  double x = 0, y = 0, dx = 0, dy = 0;
};

struct TextRun {
  std::size_t op_index;
  const Op& op;
  // The strings and TJ adjustments in order (the single string of Tj, ' and ").
  std::span<const quarn_cos::object::Object> items;
  bool tj = false;
  std::vector<Glyph> glyphs;
  Matrix text_matrix;  // Tm before the run
  Matrix end_matrix;   // Tm after it
  const GraphicsState& state;
  // The font in use; null before any Tf (such runs are still reported, with
  // no glyphs, so a consumer sees every show operator), unless
  // Options::fallback_before_tf gives them the fallback font.
  const Font* font = nullptr;
  bool vertical() const { return font && font->vertical.has_value(); }
};

struct ImageDraw {
  std::size_t op_index;
  const Op& op;
  std::string name;  // the XObject resource name; empty for an inline image
  std::optional<quarn_cos::object::ObjRef> ref;
  quarn_cos::held::HeldStream stream;                    // an image XObject
  const quarn_cos::object::Dict* inline_dict = nullptr;  // an inline image: its dictionary
  std::string_view inline_data;                           // and its data
  const GraphicsState& state;
};

struct FormDraw {
  std::size_t op_index;
  const Op& op;
  std::string name;
  std::optional<quarn_cos::object::ObjRef> ref;
  quarn_cos::held::HeldStream stream;
  Matrix matrix;  // the form's /Matrix
  std::optional<Rect> bbox;
  const GraphicsState& state;  // before the form's matrix is applied
  std::size_t depth = 0;       // 1 for a form drawn by the page content
};

struct ShadingDraw {
  std::size_t op_index;
  const Op& op;
  std::string name;
  quarn_cos::held::HeldObject shading;  // empty when the name is not in /Shading
  const GraphicsState& state;
};

struct Marked {
  std::size_t op_index = 0;
  std::string tag;
  // The property list: an inline dictionary, or the /Properties resource a
  // name refers to; empty when there is none or it can't be read.
  quarn_cos::held::HeldDict properties;
  std::optional<std::string> properties_name;
  bool bdc = false;
  bool optional_content = false;  // BDC /OC
  bool hidden = false;            // this or an enclosing section is hidden
};

// Something in the content that could not be read or was not followed.
struct Fault {
  enum class Kind : std::uint8_t {
    MissingResource,  // a named resource is absent
    Unreadable,       // an object or stream could not be read or decoded
    FormCycle,        // a form drawn inside itself
    FormTooDeep,      // forms nest deeper than the limit
    TooManyForms,     // more forms than the limit in one walk
    TooComplex,       // the walk's work ran out (the message says which): it ended there
  };
  Kind kind;
  std::size_t op_index = 0;
  std::string name;     // the resource, when there is one
  std::string message;  // for Unreadable, the reader's message
  // For Unreadable, the object layer's error where an object of the
  // document failed to load (the kind of an XObject drawn, say).
  std::optional<quarn_cos::CosError> cause;
};

class Device {
 public:
  virtual ~Device() = default;
  // Every operator, before and after it takes effect.
  virtual void before(std::size_t, const Op&, const GraphicsState&) {}
  virtual void after(std::size_t, const Op&, const GraphicsState&) {}
  virtual void text(const TextRun&) {}
  virtual void path(const PathPaint&) {}
  virtual void image(const ImageDraw&) {}
  virtual void shading(const ShadingDraw&) {}
  // Whether to walk the form's content; a device that reads forms on its own
  // answers false. leave_form follows only a form that was entered.
  virtual bool enter_form(const FormDraw&) { return true; }
  virtual void leave_form(const FormDraw&) {}
  // A q past Options::max_saved: the state is not saved, and the Q that
  // pairs with it restores nothing (with Options::bounded_saves, that Q
  // restores the newest saved state).
  virtual void unsaved(std::size_t /*op_index*/, const Op&) {}
  virtual void begin_marked(const Marked&) {}
  virtual void end_marked(const Marked&, std::size_t /*emc_index*/) {}
  // An XObject (or marked-content section) skipped as hidden optional content.
  virtual void skipped_hidden(std::size_t /*op_index*/, const Op&) {}
  // Whether an optional-content value (a /OC entry or a BDC /OC property)
  // hides what it governs; asked only when Options::skip_hidden is set.
  virtual bool hidden(const quarn_cos::object::Object& /*oc*/) { return false; }
  virtual void fault(const Fault&) {}
  // Whether the device has what it needs: the walk ends before the next
  // operator, inside forms too.
  virtual bool done() const { return false; }
};

struct Options {
  std::size_t max_saved = 4096;       // q depth kept; deeper q/Q pairs are skipped as pairs
  // Saves as a stack of at most max_saved states and nothing more: a q past
  // max_saved is dropped, every Q restores the newest saved state, and a Q
  // with nothing saved restores the state the content (a form's content on
  // its own) started with. Off, deeper q/Q pairs are skipped as pairs and a
  // Q with nothing saved does nothing.
  bool bounded_saves = false;
  std::size_t max_form_depth = 32;    // forms within forms
  // Draw a form inside itself again, down to max_form_depth, for a walk that
  // bounds nesting by depth alone. Off, it is a FormCycle fault.
  bool reenter_forms = false;
  std::uint64_t max_forms = 50000;    // forms entered in one walk
  // The walk's work: operators run and glyphs shown (each byte of a shown
  // string counts as a glyph), forms included. Past either the walk ends
  // with a TooComplex fault, whose message is PageWork's ("more than
  // 50000000 operators"); forms count against max_forms and decoded bytes
  // against the decode budget.
  std::uint64_t max_operators = quarn_cos::budget::PageWork{}.operators;
  std::uint64_t max_glyphs = quarn_cos::budget::PageWork{}.glyphs;
  // Leave out hidden optional content: its operators are not reported (their
  // q/Q, cm and state changes do not apply) and hidden XObjects are not drawn.
  bool skip_hidden = false;
  // Decode forms strictly: a form whose data is damaged is reported as
  // Unreadable instead of walked as far as it could be decoded.
  bool strict_decode = false;
  // Show operators before any Tf use the fallback font (reported as not
  // found), so a consumer still sees their glyphs.
  bool fallback_before_tf = false;
  // Read fonts and the render mode as a viewer draws them, where the text
  // reader reads them otherwise: an ExtGState's /Font selects a font and
  // size as Tf does, a font dictionary held in a stream is a font, and Tr
  // takes its number toward zero, saturated (0 without one). Walks that cut
  // what lies under a mark turn it on, so that every glyph is placed where
  // it is drawn.
  bool as_drawn = false;
  std::size_t max_clips = 256;  // clipping paths kept in one graphics state
  // Load fonts and lay out glyphs. A device that never reads text turns it
  // off: Tf then loads no font (TextState::font stays null, its name is
  // kept) and every show is reported as a run without glyphs.
  bool read_text = true;
  // Build paths and clips, and keep colours. A device that reads neither
  // turns them off: painting operators are then not reported, the clip stays
  // empty and the colours stay at their defaults.
  bool read_paths = true;
  bool read_colour = true;
  // The redaction audit reads some things otherwise than a viewer draws
  // them, so that a box judged opaque and dark is one the content plainly
  // makes so. Off, each of these reads as the audit does:
  // - a gs whose ExtGState has no /ca, or is not to be found, keeps the fill
  //   opacity as it was (off: the fill is opaque again);
  bool gs_keeps_fill_alpha = true;
  // - cs, sc and scn set the fill colour (off: they leave it as it was, so
  //   only g, rg and k set it);
  bool fill_colour_spaces = true;
  // - g, rg and k set the fill colour from whatever numbers they carry
  //   (off: from the first operand of g and the last three of rg or four of
  //   k, which must all be finite numbers; otherwise the colour stays as it
  //   was, components holding just the numbers taken);
  bool loose_fill_operands = true;
  // - a form without /Resources draws with its caller's (off: with none).
  bool forms_inherit_resources = true;
  // - a form's /Matrix is an array of six numbers as they stand (off: each
  //   element is resolved and those that are not numbers are passed over;
  //   six finite numbers left are the matrix, anything else the identity);
  bool form_matrix_as_written = true;
  // - a Do leaves the path under construction to the next painting operator
  //   (off: the path, and any clip it was to set, is dropped, so the next
  //   painting operator paints only what was built after the Do).
  bool do_keeps_path = true;
  // Fonts shared with the other walks of the same document (see FontStore);
  // none: this walk reads its own. Not owned.
  FontStore* fonts = nullptr;
};

// The state a walk carries from one content unit to the next (a page's
// streams taken one at a time, or content read in pieces).
struct Carry {
  GraphicsState state;
  std::vector<GraphicsState> saved;
  std::uint64_t unsaved = 0;  // q operators past max_saved still open
  std::vector<Marked> marked;    // open marked-content sections
  std::size_t hidden_depth = 0;  // sections open inside a hidden one, itself included
  // One content read in pieces, a stretch of operators a run: the operators
  // are numbered on from the last run's, and the path being built and the
  // fonts looked up go on to the next run, as if the content were walked
  // in one. Off, every run numbers from 0 and starts with no path.
  bool pieces = false;
  std::size_t first_op = 0;  // the number of the next run's first operator
  struct Open {
    Path path;
    std::optional<std::array<double, 2>> current, start;
    std::optional<bool> pending_clip;
    std::map<std::string, std::shared_ptr<const Font>, std::less<>> fonts;
  };
  Open open;
};

class Interpreter {
 public:
  Interpreter(const quarn_cos::document::Document& document, Device& device,
              quarn_cos::budget::DecodeBudget& budget, Options options = {});
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Walks `ops` with `resources`, starting from and updating `carry`.
  void run(std::span<const Op> ops, const quarn_cos::object::Dict& resources, Carry& carry);
  // As run, from the default state with `ctm`.
  void run(std::span<const Op> ops, const quarn_cos::object::Dict& resources, const Matrix& ctm = {});

  // A page: its content streams (each decoded on its own, joined as one
  // content) with its /Resources, under `ctm`. A page whose contents could
  // not be decoded at all reports a fault and walks what could.
  void run_page(const quarn_cos::object::Dict& page, const Matrix& ctm = {});


 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Walks operators on their own, from the default state with `ctm`: with no
// resources no font, XObject, shading or ExtGState is read and no form is
// entered, so only the matrices, saves, paths, clips and colours of the
// operators themselves are known. For walkers that judge the operators they
// splice. Text is not read whatever `options` says; its budgets hold.
void run_operators(std::span<const Op> ops, Device& device, const Matrix& ctm = {}, Options options = {});
// As run_operators, from and updating `carry`.
void run_operators(std::span<const Op> ops, Device& device, Carry& carry, Options options = {});

// A dash pattern as d and an ExtGState's /D give it (references resolved):
// at most 32 finite lengths and a finite phase, else none.
std::optional<std::pair<std::vector<double>, double>> dash_pattern(const quarn_cos::document::Document& document,
                                                                  const quarn_cos::object::Object* array,
                                                                  const quarn_cos::object::Object* phase);

// Whether a font writes vertically: a Type0 font whose /Encoding is a
// predefined CMap ending in -V or a CMap stream with /WMode 1 (or a WMode 1
// definition), following UseCMap chains. An error says why it can't be told.
std::expected<bool, std::string> vertical_writing(const quarn_cos::document::Document& document,
                                                  const quarn_cos::object::Dict& font);

}  // namespace quarn_content
