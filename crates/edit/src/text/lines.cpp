/*
 * Turns a page's content into lines of text, and writes changed operators back into the content
 * streams they came from. For reading, the decoded streams are joined and parsed, `read`
 * interprets the operators, and a `LineBuilder` gathers the shown strings into lines; at a Do,
 * `enter` calls `read` again for the form's own operators. One `Reading` carries the decode
 * budget, the string limit and the stack of open forms through that recursion, so a page and its
 * forms spend the same limits. A builder must be told to `forget` before another one appends to
 * the same vector, and `finish_lines` runs once, when the lines are all there. For writing,
 * `splice` edits the joined bytes and `rewritten_contents` makes new streams for the parts that
 * changed.
 */
#include "quarn_edit/text/lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "line_builder.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/indic.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_model/colour.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::lines {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

std::expected<quarn_model::Page, EditError> page_dict(const quarn_cos::document::Document& document,
                                                      std::size_t page) {
  // Only this page is copied: a reading of each page in turn would
  // otherwise copy every page's dictionary once for each page.
  auto found = quarn_model::page_at(document, page);
  if (!found) {
    // Counted from 1; the largest index keeps its value rather than wrapping to 0.
    auto shown = page == std::numeric_limits<std::size_t>::max() ? page : page + 1;
    return std::unexpected(EditError(fmt::format("page {} does not exist", shown)));
  }
  return std::move(*found);
}

// Starts a fresh page budget at each call. A reading that also enters forms calls
// `content_streams_within` instead, so that the forms draw on what the page left.
std::expected<ContentStreams, EditError> content_streams(const quarn_cos::document::Document& document,
                                                         const Dict& dict) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  return content_streams_within(document, dict, budget);
}

// Gives one entry for each element of Contents, in order, even where an element is no stream or
// can't be decoded. The position of an entry is the unit number that `unit_of_op` returns and the
// index by which `rewritten_contents` pairs old and new bytes, so skipping an entry would shift
// the ones after it.
std::expected<ContentStreams, EditError> content_streams_within(const quarn_cos::document::Document& document,
                                                                const Dict& dict,
                                                                quarn_cos::budget::DecodeBudget& budget) {
  ContentStreams out;
  const Object* contents = dict.get("Contents");
  if (!contents) return out;
  std::vector<Object> entries;
  ObjectPtr resolved = document.resolve(*contents);
  // The unresolved value is kept, not the stream it leads to: `rewritten_contents` puts it back as
  // it stands when the bytes did not change.
  if (const auto* arr = resolved->as_array())
    entries = *arr;
  else
    entries.push_back(*contents);
  for (auto& entry : entries) {
    ObjectPtr s = document.resolve(entry);
    const auto* stream = s->as_stream();
    if (!stream) {
      out.emplace_back(std::move(entry), quarn_cos::Buffer{});
      continue;
    }
    auto bytes = budget.decode(*stream);
    if (bytes) {
      out.emplace_back(std::move(entry), std::move(*bytes));
    } else if (budget.remaining > 0) {
      // Budget left over means this one stream failed, and it reads as empty. With nothing left
      // the whole call fails, since the streams still to come could not be read either.
      out.emplace_back(std::move(entry), quarn_cos::Buffer{});
    } else {
      return std::unexpected(
          EditError(fmt::format("the page content is too large to read: {}", bytes.error().message())));
    }
  }
  return out;
}

quarn_content::Pieces join(const ContentStreams& streams) {
  std::vector<std::string_view> pieces;
  pieces.reserve(streams.size());
  for (const auto& s : streams) pieces.emplace_back(reinterpret_cast<const char*>(s.second.data()), s.second.size());
  return quarn_content::Pieces::join(pieces);
}

// Counts the bounds at or before the operator's first byte. With bounds 10 and 25, an operator
// starting at 12 gives 1; one starting at 30 counts 2 and is held to 1, the last stream. An index
// past the operators gives 0, as does a joined content without bounds.
std::size_t unit_of_op(const std::vector<Op>& ops, const quarn_content::Pieces& joined, std::size_t op) {
  if (joined.bounds.empty() || op >= ops.size()) return 0;
  const std::uint64_t start = ops[op].start;
  std::size_t n = 0;
  for (auto b : joined.bounds)
    if (b <= start) ++n;
  return std::min(n, joined.bounds.size() - 1);
}

// Returns nothing both for a name that can't be entered as a form and for a form the limits
// refuse; only the second sets `budget.limited`. That is why `refused` is worked out first but
// acted on after the lookups: an image drawn past the limit must not mark the reading as cut
// short.
std::optional<FormCall> form_call(const quarn_cos::document::Document& document, const Dict& resources,
                                  std::string_view name, const Matrix& ctm, const std::vector<ObjRef>& form_stack,
                                  FormBudget& budget) {
  const bool refused = form_stack.size() >= kFormNesting || budget.forms_entered >= kFormsPerReading ||
                       budget.budget.remaining == 0;
  // Once the flag is set there is nothing more to learn from the lookups, so later calls end here.
  if (refused && budget.limited) return std::nullopt;
  const auto xdict = quarn_cos::held::dict_entry(document, resources, "XObject");
  if (!xdict) return std::nullopt;
  const Object* entry = xdict->get(name);
  if (!entry) return std::nullopt;
  auto ref = entry->as_ref();
  if (!ref) return std::nullopt;
  // A form already being read would draw itself without end. The check needs a reference to
  // compare, so an entry that is not a reference is turned away just above.
  if (std::find(form_stack.begin(), form_stack.end(), *ref) != form_stack.end()) return std::nullopt;
  ObjectPtr form = document.resolve(*entry);
  const auto* stream = form->as_stream();
  if (!stream || stream->dict.name("Subtype") != std::optional<std::string_view>("Form")) return std::nullopt;
  if (refused) {
    budget.limited = true;
    return std::nullopt;
  }
  FormCall call;
  call.matrix = ctm;
  if (const Object* m = stream->dict.get("Matrix")) {
    ObjectPtr mv = document.resolve(*m);
    if (const auto* arr = mv->as_array()) {
      std::vector<double> nums;
      for (const auto& item : *arr) {
        ObjectPtr v = document.resolve(item);
        auto k = v->kind();
        if (k == Object::Kind::Integer || k == Object::Kind::Real) nums.push_back(*v->as_f64());
      }
      // Items that are not numbers were left out, so an array with a name among its six items has
      // five left and is ignored as a whole. The form's matrix applies first and the caller's
      // after it; without a usable one, the caller's stands alone.
      if (nums.size() == 6 && std::all_of(nums.begin(), nums.end(), [](double x) { return std::isfinite(x); }))
        call.matrix = Matrix{nums[0], nums[1], nums[2], nums[3], nums[4], nums[5]}.then(ctm);
    }
  }
  // Only resources held by reference are resolved here. A dictionary written directly into the
  // form is found by `enter`, which falls back to the caller's resources last.
  if (const Object* r = stream->dict.get("Resources"); r && r->is_ref()) call.resources = document.resolve(*r);
  auto data = budget.budget.decode(*stream);
  // A stream that fails with budget left still counts as a form that was entered, with no data.
  // One that used up the budget marks the reading as limited.
  if (data) {
    call.data = std::move(*data);
  } else if (budget.budget.remaining == 0) {
    budget.limited = true;
    return std::nullopt;
  }
  // Stays at the largest value instead of wrapping to 0, which would open the limit on entered
  // forms again.
  budget.forms_entered = budget.forms_entered == std::numeric_limits<std::uint64_t>::max()
                             ? budget.forms_entered
                             : budget.forms_entered + 1;
  call.form = std::move(form);
  call.reference = *ref;
  return call;
}

// Builds a new Contents value from the old entries and the new bytes. A changed stream becomes a
// new object and the old one is left as it was, so whatever else refers to it still shows its old
// content.
Object rewritten_contents(quarn_cos::document::Document& document, const ContentStreams& streams,
                          const std::vector<std::string>& contents) {
  std::vector<Object> result;
  // Pairs by position and stops at the shorter list; entries beyond it do not reach the result.
  const std::size_t n = std::min(streams.size(), contents.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [entry, old] = streams[i];
    const auto& fresh = contents[i];
    // Unchanged bytes keep their old entry, so an edit to one of five streams adds one object and
    // not five.
    if (old.size() == fresh.size() && std::equal(old.begin(), old.end(), fresh.begin(), [](std::uint8_t a, char b) {
          return a == static_cast<std::uint8_t>(b);
        })) {
      result.push_back(entry);
      continue;
    }
    ObjectPtr s = document.resolve(entry);
    Dict dict;
    if (const auto* st = s->as_stream()) dict = st->dict;
    // This length belongs to the old data and would be wrong for the newly compressed bytes; the
    // other entries of the old dictionary are carried over.
    dict.remove("Length");
    auto stream = quarn_cos::object::Stream::flate(
        std::move(dict), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size()));
    result.push_back(Object(document.add(Object(std::move(stream)))));
  }
  // A single stream is returned by itself and not in an array. No streams at all give an empty
  // array.
  if (result.size() == 1) return std::move(result[0]);
  return Object(quarn_cos::object::Array(std::move(result)));
}

// ---- Splicing ----

namespace {
bool white_byte(char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

std::string written(const std::vector<Op>& ops) {
  quarn_cos::Buffer out;
  for (const auto& op : ops) quarn_content::write_op(op, out);
  return std::string(out.begin(), out.end());
}
}  // namespace

// Asks `choice` about each operator in order, then once more with `ops.size()` for what goes at
// the very end. An operator that goes is cut, or replaced when there is a replacement; one that
// stays gets the replacement put in before it, as an edit of zero length. Bytes of operators left
// alone are never written anew, so their spelling survives.
std::vector<std::string> splice(const quarn_content::Pieces& joined, const std::vector<Op>& ops,
                                const std::function<SpliceChoice(std::size_t)>& choice) {
  std::vector<quarn_content::Edit> edits;
  const std::string& bytes = joined.bytes;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SpliceChoice c = choice(i);
    const Op& op = ops[i];
    quarn_content::Edit edit;
    if (c.goes) {
      edit.start = op.start;
      edit.end = op.end;
    } else if (!c.replacement.empty()) {
      edit.start = edit.end = op.start;
    } else {
      continue;
    }
    if (!c.replacement.empty()) {
      // Keep the new operators from running into the previous token.
      if (op.start > 0 && op.start <= bytes.size() && !white_byte(bytes[op.start - 1])) edit.replacement.push_back('\n');
      edit.replacement += written(c.replacement);
    }
    edits.push_back(std::move(edit));
  }
  // The index one past the last operator is a valid question here, so a `choice` that looks up its
  // argument in a table must allow for it.
  SpliceChoice last = choice(ops.size());
  if (!last.replacement.empty()) {
    quarn_content::Edit edit;
    edit.start = edit.end = bytes.size();
    if (bytes.size() > 1 && !white_byte(bytes[bytes.size() - 2])) edit.replacement.push_back('\n');
    edit.replacement += written(last.replacement);
    edits.push_back(std::move(edit));
  }
  return joined.splice(edits);
}

// ---- Lines ----

std::array<double, 3> fill_color(const std::vector<Op>& ops) {
  // Searched from the end because the last colour operator is the one in force. With none in the
  // list the fill is black, the colour PDF starts with.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    using quarn_content::OpCode;
    const OpCode code = quarn_content::op_code(it->name);
    if (code != OpCode::g && code != OpCode::k && code != OpCode::rg && code != OpCode::sc &&
        code != OpCode::scn)
      continue;
    // A missing operand, or one that is not a number, counts as 0.
    auto v = [&](std::size_t i) -> double {
      if (i >= it->operands.size()) return 0;
      const auto& o = it->operands[i];
      if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return 0;
      return *o.as_f64();
    };
    // A NaN is passed on as it is. It equals nothing, itself included, so `same_style` then finds
    // the colours different and the strings stay apart.
    auto clamp = [](double x) { return std::isnan(x) ? x : std::clamp(x, 0.0, 1.0); };
    auto gray = [&] {
      double g = clamp(v(0));
      return std::array<double, 3>{g, g, g};
    };
    auto rgb = [&] { return std::array<double, 3>{clamp(v(0)), clamp(v(1)), clamp(v(2))}; };
    auto cmyk = [&] {
      return quarn_model::colour::from_cmyk(v(0), v(1), v(2), v(3));
    };
    if (code == OpCode::g) return gray();
    if (code == OpCode::rg) return rgb();
    if (code == OpCode::k) return cmyk();
    // For sc and scn the colour space is not looked up: the number of operands decides. A pattern
    // name alone is one operand that is not a number, so it reads as gray 0, which is black.
    switch (it->operands.size()) {
      case 1: return gray();
      case 3: return rgb();
      case 4: return cmyk();
      default: return {0, 0, 0};
    }
  }
  return {0, 0, 0};
}

// Decides whether a string from another text object may go on with this line; `joins` skips it
// within one object. The text matrices are compared without their offsets e and f, because the
// position differs from word to word and `joins` measures it separately. The page matrices must
// agree in all six numbers.
bool compatible_word(const TextLine& line, const interp::Shown& shown) {
  if (line.block != shown.block || !detail::same_paint(line.paint, shown.paint)) return false;
  const Matrix& a = line.text_matrix;
  const Matrix& b = shown.text_matrix;
  constexpr double e = 0.000001;
  auto near = [](double x, double y, double tol) { return std::fabs(x - y) <= tol; };
  if (!(near(a.a, b.a, e) && near(a.b, b.b, e) && near(a.c, b.c, e) && near(a.d, b.d, e))) return false;
  const Matrix& c1 = line.ctm;
  const Matrix& c2 = shown.state->ctm;
  if (!(near(c1.a, c2.a, e) && near(c1.b, c2.b, e) && near(c1.c, c2.c, e) && near(c1.d, c2.d, e) &&
        near(c1.e, c2.e, e) && near(c1.f, c2.f, e)))
    return false;
  // Spacing may differ by a thousandth of the font size, 0.012 at size 12. The floor keeps the
  // tolerance above zero when the size is 0.
  const double tol = std::max(std::fabs(shown.state->size) / 1000.0, 0.000001);
  const auto& s = *shown.state;
  if (!near(line.state.char_spacing, s.char_spacing, tol) || !near(line.state.word_spacing, s.word_spacing, tol))
    return false;
  if (!near(line.state.horizontal_scaling, s.horizontal_scaling, e) || !near(line.state.rise, s.rise, e)) return false;
  // Compares the fill operators, not the colour they give; `same_style` compares the colour.
  return interp::same_ops(line.state.fill, s.fill);
}

// One match out of three is enough. The resource name can stand for the font because `read` makes
// a new builder for each content it reads, and one content has one resource dictionary.
bool same_font(const TextLine& line, const interp::Shown& shown) {
  if (line.font_resource == shown.font_resource) return true;
  if (fallback::same_base_font(line.font, shown.base_font)) return true;
  return line.fallback_font && shown.fallback_font && *line.fallback_font == *shown.fallback_font;
}

bool same_style(const TextLine& line, const interp::Shown& shown) {
  // Written as a negated comparison so that a NaN size counts as different.
  if (!(std::fabs(shown.font_size - line.size) < 0.01)) return false;
  if (shown.bold != line.bold || shown.italic != line.italic) return false;
  if (fill_color(shown.state->fill) != line.color) return false;
  // A render mode that was not an integer paints no known way: it neither
  // stroke-compares nor keeps a run off the line.
  if (line.state.render_mode < 0 || shown.state->render_mode < 0) return true;
  return fallback::same_paint(line.state, *shown.state);
}

namespace {
// Missing or unreadable resources give an empty dictionary, and the reading goes on with it.
Dict resources_of(const quarn_cos::document::Document& document, const Dict& page) {
  const Object* r = page.get("Resources");
  if (!r) return {};
  auto d = document.dict(*r);
  return d ? std::move(*d) : Dict{};
}

}  // namespace

std::expected<std::vector<TextLine>, EditError> text_lines(const quarn_cos::document::Document& document,
                                                           std::size_t page) {
  auto p = page_dict(document, page);
  if (!p) return std::unexpected(p.error());
  return text_lines_in(document, *p, true);
}

namespace {

// One reading of a page's lines: the forms being entered, the limits shared
// by the page and all its forms, and the lines so far.
struct Reading {
  const quarn_cos::document::Document& document;
  bool use_properties = false;
  LineReading keep;
  FormBudget budget;
  std::vector<ObjRef> form_stack;
  // Shown strings still allowed, shared by the page and all its forms.
  std::uint64_t records = interp::kRecordBudget;
  std::vector<TextLine> lines;
};

// Declared ahead because `enter` and `read` call each other: each form inside a form is one more
// round of the two.
std::expected<void, EditError> read(Reading& r, const std::vector<Op>& ops, const Dict& resources,
                                    interp::Carry& carry, const std::function<std::size_t(std::size_t)>& unit,
                                    bool page);

// The text of the form a Do draws, read into the reading's lines. A form
// the limits refuse is not read; what it would have drawn is unknown.
std::expected<void, EditError> enter(Reading& r, const Dict& resources, const interp::CallRecord& call,
                                     std::uint64_t& budget) {
  // Nothing here is no error: the page's reading goes on without this form.
  auto form = form_call(r.document, resources, call.name, call.state.ctm, r.form_stack, r.budget);
  if (!form) return {};
  const auto parsed = quarn_content::parse(form->data);
  // Stays on the stack while the form's content is read, which is how `form_call` notices a form
  // that leads back to itself. An error below returns without the pop, as it ends the whole
  // reading.
  r.form_stack.push_back(*form->reference);
  interp::Ts start = call.state;
  // The form's matrix already includes the caller's, so it replaces the one in the state and is
  // not multiplied in again.
  start.ctm = form->matrix;
  auto carry = interp::Carry::from(start);
  // The budget goes into the form's carry and comes back after the reading, so what the form spent
  // is gone for its caller too.
  carry.budget = budget;
  // A form without resources of its own draws with those of its caller.
  Dict form_resources = resources;
  if (form->resources && form->resources->dict_or_stream_dict())
    form_resources = *form->resources->dict_or_stream_dict();
  else if (const auto* fd = form->form->dict_or_stream_dict())
    if (const Object* own = fd->get("Resources"); own && own->is_dict()) form_resources = *own->as_dict();
  // A form is a single stream, so its strings all report unit 0. For a form drawn by the page,
  // `read` then puts the page's own stream number in its place.
  auto done = read(r, parsed.ops, form_resources, carry, [](std::size_t) { return std::size_t{0}; }, false);
  if (!done) return done;
  budget = carry.budget;
  r.form_stack.pop_back();
  return {};
}

// Reads `ops` into the reading's lines and, when forms are read, at each Do
// the form it draws. On the page, the lines a form gives take the place of
// the page's Do that drew it: its content stream and its operator.
std::expected<void, EditError> read(Reading& r, const std::vector<Op>& ops, const Dict& resources,
                                    interp::Carry& carry, const std::function<std::size_t(std::size_t)>& unit,
                                    bool page) {
  Dict properties;
  if (r.use_properties)
    if (const Object* pr = resources.get("Properties"))
      if (auto d = r.document.dict(*pr)) properties = std::move(*d);
  interp::FontCache fonts;
  std::vector<interp::CallRecord> calls;
  // The string limit is lent to the carry for this interpretation and taken back right after it,
  // before the error check, so the forms entered next see what is left.
  carry.records = r.records;
  std::vector<detail::Placement> placed;
  // All of `ops` is interpreted before the first form is entered. A form therefore gets what its
  // caller's own strings left of the limits, even when its Do comes before them.
  auto shown = detail::interpret_placed(r.document, ops, resources, fonts, carry, r.keep.forms ? &calls : nullptr,
                                        r.use_properties ? &properties : nullptr, placed, r.keep.glyph_boxes);
  r.records = carry.records;
  if (!shown) return std::unexpected(shown.error());
  detail::LineBuilder builder(r.lines, {});
  std::size_t next_call = 0;
  // Completes the open line first: the form's builder appends to the same vector, and the lines
  // should stand in drawing order.
  auto call = [&](const interp::CallRecord& c) -> std::expected<void, EditError> {
    builder.forget();
    const std::size_t from = r.lines.size();
    if (auto done = enter(r, resources, c, carry.budget); !done) return done;
    // Covers all lines added since `from`, those of nested forms too. Their operator numbers count
    // within the forms' own content and would mean nothing on the page.
    if (page)
      for (std::size_t i = from; i < r.lines.size(); ++i) {
        r.lines[i].unit = unit(c.op);
        r.lines[i].ops.assign(1, c.op);
      }
    return {};
  };
  for (std::size_t i = 0; i < shown->size(); ++i) {
    auto& s = (*shown)[i];
    bool called = false;
    // Merges strings and calls by operator number. With strings at operators 4 and 9 and a Do at
    // 6, the first string is added, then the form is read, then the second string starts a new
    // line.
    for (; next_call < calls.size() && calls[next_call].op < s.op; ++next_call, called = true)
      if (auto done = call(calls[next_call]); !done) return done;
    // Read before the string is moved into `add`, as the order in which arguments are evaluated is
    // not fixed.
    const std::size_t u = unit(s.op);
    builder.add(std::move(s), u, !called, std::move(placed[i]));
  }
  // Completes the last line even when no call follows. A second `forget` from a trailing call
  // finds nothing open and does nothing.
  builder.forget();
  for (; next_call < calls.size(); ++next_call)
    if (auto done = call(calls[next_call]); !done) return done;
  return {};
}

}  // namespace

std::expected<std::vector<TextLine>, EditError> text_lines_in(const quarn_cos::document::Document& document,
                                                              const quarn_model::Page& page,
                                                              bool use_properties, LineReading reading) {
  const Dict resources = resources_of(document, page.dict);
  // Filled by position, so these values must follow the order of the fields in `Reading`. The two
  // empty braces after `reading` are the form budget and the stack.
  Reading r{document, use_properties, reading, {}, {}, interp::kRecordBudget, {}};
  // Decoded from the reading's own budget, which the forms go on to use.
  auto streams = content_streams_within(document, page.dict, r.budget.budget);
  if (!streams) return std::unexpected(streams.error());
  const auto joined = join(*streams);
  const auto parsed = joined.parse();
  auto carry = interp::Carry::new_();
  auto done = read(r, parsed.ops, resources, carry,
                   [&](std::size_t op) { return unit_of_op(parsed.ops, joined, op); }, true);
  if (!done) return std::unexpected(done.error());
  // Left until the page and its forms are read: dropping blank lines earlier would shift the
  // indices that `read` and the builder hold into this vector.
  detail::finish_lines(r.lines);
  return std::move(r.lines);
}

}  // namespace quarn_edit::text::lines

namespace quarn_edit::text::detail {

// Drawing-order text of legacy Indic lines turned to reading order (the
// builder has already put right-to-left lines in reading order); blank lines
// dropped.
void finish_lines(std::vector<TextLine>& lines) {
  for (auto& line : lines) {
    // Text given as ActualText is kept as it was given, not turned.
    if (line.rtl || !line.legacy_indic || line.actual_text) continue;
    std::string text = indic::to_logical(line.text);
    if (text != line.text) {
      line.text = std::move(text);
      // The runs hold the pieces of the old text, which no longer add up to the new one. `close`
      // empties them for the same reason.
      line.runs.clear();
    }
  }
  // Blank lines last until here because a blank string may open a line that later strings join.
  std::erase_if(lines, [](const TextLine& l) { return interp::is_blank(l.text); });
}


using quarn_content::Matrix;

// Exact comparison. Of the graphics state only the blend mode and the soft mask count; a
// difference elsewhere in it does not split a line.
bool same_paint(const interp::Paint& a, const interp::Paint& b) {
  return a.layers == b.layers && a.fill_alpha == b.fill_alpha && a.stroke_alpha == b.stroke_alpha &&
         a.gs.blend == b.gs.blend && a.gs.soft_mask == b.gs.soft_mask;
}

namespace {
// The smallest box around both: {0, 0, 5, 10} and {4, -2, 9, 8} give {0, -2, 9, 10}. A NaN side
// yields to the other box's value and remains only if both are NaN.
interp::Box union_box(const interp::Box& a, const interp::Box& b) {
  auto lo = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::min(x, y); };
  auto hi = [](double x, double y) { return std::isnan(x) ? y : std::isnan(y) ? x : std::max(x, y); };
  return {lo(a[0], b[0]), lo(a[1], b[1]), hi(a[2], b[2]), hi(a[3], b[3])};
}

// Digits are refused first because numbers run left to right even within right-to-left text, so
// turning such a string as a whole would reverse them. Empty text counts as right-to-left only.
bool rtl_only(std::string_view text) {
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text)) {
    if ((c >= 0x30 && c <= 0x39) || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9)) return false;
    if (!interp::is_rtl_letter(c)) return false;
  }
  return true;
}
}  // namespace

// Starts a line from its first string, whose font, size, colour and state then speak for the whole
// line. It takes the string's members one by one, and `add` still reads the object, the size and
// the direction afterwards, so those must be left in place.
TextLine new_line(interp::Shown&& s, std::size_t unit, bool object_state) {
  TextLine l;
  l.state = interp::TextState::of(*s.state);
  if (object_state) l.object_state = interp::TextState::of(*s.object_state);
  l.text_matrix = s.text_matrix;
  l.line_matrix = s.line_matrix;
  const Matrix& c = s.state->ctm;
  // The length on the page of one unit up in text space, through the text matrix and then the
  // page's. With d = 12 in the first and a plain scaling by 2 in the second it is 24.
  l.y_scale = std::hypot(s.text_matrix.c * c.a + s.text_matrix.d * c.c, s.text_matrix.c * c.b + s.text_matrix.d * c.d);
  l.ctm = c;
  l.start = s.start;
  l.object_op = s.object_op;
  l.block = s.block;
  l.text = s.text;
  // Counted before the boxes are moved away, for the run below.
  const std::size_t boxes = s.word_boxes.size();
  l.word_boxes = std::move(s.word_boxes);
  std::string font_resource;
  for (char32_t ch : quarn_fonts::pdf::decode_utf8(s.font_resource)) quarn_fonts::pdf::append_utf8(font_resource, ch);
  l.font_resource = std::move(font_resource);
  l.font = std::move(s.base_font);
  l.ops.push_back(s.op);
  l.ops.insert(l.ops.end(), s.merged_ops.begin(), s.merged_ops.end());
  l.paint = std::move(s.paint);
  // The number in a run is where its word boxes end within the line's, not how many it has: runs
  // with 2 and 3 boxes hold 2 and 5. The text is moved only now, after the line took its copy.
  l.runs.push_back({std::move(s.text), boxes, false, std::move(s.glyph_boxes)});
  l.fallback_font = std::move(s.fallback_font);
  if (s.state->encoding_error) l.encoding_error = *s.state->encoding_error;
  l.rect = s.bounds;
  l.size = s.font_size;
  l.color = lines::fill_color(s.state->fill);
  l.baseline_bounds = s.baseline_bounds;
  l.unit = unit;
  l.soft_breaks = s.soft_breaks;
  l.bold = s.bold;
  l.italic = s.italic;
  l.mapped = s.mapped;
  l.legacy_indic = s.legacy_indic;
  l.rtl = s.rtl;
  l.actual_text = s.actual_text;
  // Render modes 4 to 7 add the text to the clipping path.
  l.clip = s.state->render_mode > 3;
  l.soft_break = s.soft_break;
  l.hard_break = s.hard_break;
  return l;
}

// Tells whether a string carries on the open line, and across what gap. `add` must have checked
// that there is a previous string, as `prev_` is read without a test. Distances are measured
// against the previous string's size, which `add` keeps at 1 or more.
std::optional<LineBuilder::Join> LineBuilder::joins(const TextLine& line, const interp::Shown& s,
                                                    const interp::Span& span, double hi,
                                                    bool rtl_letters) const {
  if (line.block != s.block) return std::nullopt;
  if (!same_paint(line.paint, s.paint)) return std::nullopt;
  if (s.rtl != line.rtl) return std::nullopt;
  if (s.object != prev_->object && !lines::compatible_word(line, s)) return std::nullopt;
  // A blank string joins whatever its font or style, so a space set in another font does not break
  // the line.
  if (!interp::is_blank(s.text) && !(lines::same_font(line, s) && lines::same_style(line, s))) return std::nullopt;
  const double m = prev_->size;
  const auto& p = prev_->span;
  if (!(std::fabs(span.direction.x - p.direction.x) < 0.001 && std::fabs(span.direction.y - p.direction.y) < 0.001))
    return std::nullopt;
  if (s.vertical() != prev_->vertical) return std::nullopt;
  // At size 10 the baselines may lie just under 3 units apart, which lets a slightly raised or
  // lowered string stay on the line.
  const bool across = std::fabs(span.across - p.across) < 0.3 * m;
  // Within one text object wider gaps are bridged. At size 10 a forward gap must lie between -10,
  // an overlap, and 30; between two objects the upper limit is 15.
  const double factor = s.object == prev_->object ? 3.0 : 1.5;
  const double gap = span.start - p.end;
  std::optional<Join> join;
  if (gap > -m && across && gap < factor * m) {
    join = Join{gap, false};
  } else if (across && !prev_->vertical && prev_->rtl_letters && rtl_letters) {
    // Right-to-left text drawn in reading order steps leftwards: the string
    // continues the previous one when it ends where that one's glyphs begin.
    const double back = prev_->lo - hi;
    // With the previous glyphs beginning at 100 and this string ending at 95, the backward gap is
    // 5 and the limits are those of the forward case.
    if (back > -m && back < factor * m) join = Join{back, true};
  }
  if (!join) return std::nullopt;
  // At size 10 an invisible string, render mode 3, must follow within 6 units.
  if (rules_.invisible_gap && !(join->gap < 0.6 * m || s.state->render_mode != 3)) return std::nullopt;
  return join;
}

namespace {

bool has_rtl_letter(std::string_view text) {
  // Read in place: this runs for every string read, most of them short.
  for (std::size_t pos = 0; pos < text.size();)
    if (interp::is_rtl_letter(quarn_platform::utf8::next_lossy(text, pos))) return true;
  return false;
}

// Empty text is not marks, so `close` won't attach an empty slice to a neighbour.
bool only_marks(std::string_view text) {
  const auto chars = quarn_fonts::pdf::decode_utf8(text);
  return !chars.empty() && std::all_of(chars.begin(), chars.end(), bidi::is_mark);
}

// A placement that accounts for every byte of the string's text, in order.
bool covers(const Placement& placed, std::size_t size) {
  // Ends 2, 4, 6 cover a text of 6 bytes; 2, 2, 6 do not, as the second glyph would have no bytes.
  // Strings without a placement fail here too and are handled as a whole.
  if (placed.empty() || placed.back().end != size) return false;
  std::size_t at = 0;
  for (const auto& g : placed) {
    if (g.end <= at) return false;
    at = g.end;
  }
  return true;
}

template <class T, class Key>
void sort_by_position(std::vector<T>& items, Key key) {
  // One position that is not finite leaves the order untouched, since a NaN breaks the ordering
  // that sorting relies on.
  if (!std::all_of(items.begin(), items.end(), [&](const T& t) { return std::isfinite(key(t)); })) return;
  // Must be stable: the characters of an unplaced string share one position and have to keep their
  // order.
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

}  // namespace

// Rebuilds the finished line's text from its stretches when it holds right-to-left letters. The
// open line and the stretches are cleared before the early returns, so whichever way this ends,
// the next string starts afresh.
void LineBuilder::close() {
  if (!open_) return;
  const std::size_t index = *open_;
  open_.reset();
  const std::vector<Stretch> stretches = std::move(stretches_);
  stretches_.clear();
  if (!rules_.logical_order || index >= lines_.size()) return;
  TextLine& line = lines_[index];
  // Lines without such letters keep the text `add` put together.
  if (line.rtl || !has_rtl_letter(line.text)) return;
  // The line's glyphs as they stand from left to right. A placed string's
  // glyphs stand where they are drawn; an unplaced string's characters
  // stand together, in their order, in the middle of the string; an
  // inserted space in the middle of its gap. A glyph of marks alone goes
  // with the glyph it was drawn after, whose letter it marks.
  struct Piece {
    double at;  // where it stands
    std::size_t from, to;  // its bytes in the string's text
  };
  // The views point into the strings of `stretches`, which must stay alive and unchanged until the
  // text is built.
  std::vector<std::pair<double, std::string_view>> all;
  for (const auto& st : stretches) {
    const std::string_view text = st.text;
    std::vector<Piece> pieces;
    if (covers(st.placed, text.size())) {
      std::size_t from = 0;
      for (const auto& g : st.placed) {
        pieces.push_back({(g.lo + g.hi) / 2, from, g.end});
        from = g.end;
      }
    } else {
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t len = quarn_platform::utf8::decode(text, at).len;
        pieces.push_back({st.key, at, at + len});
        at += len;
      }
    }
    // Pieces are consecutive slices of the text: a mark widens its neighbour.
    std::vector<Piece> merged;
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t leading = kNone;  // start of marks before the first letter
    for (const auto& p : pieces) {
      if (only_marks(text.substr(p.from, p.to - p.from))) {
        // Widening works because pieces follow each other without gaps: a letter at bytes 0 to 2
        // and its mark at 2 to 4 become one piece from 0 to 4, standing where the letter does.
        // Sorted alone, the mark could land beside another letter.
        if (!merged.empty())
          merged.back().to = p.to;
        else if (leading == kNone)
          leading = p.from;
        continue;
      }
      merged.push_back({p.at, leading == kNone ? p.from : leading, p.to});
      leading = kNone;
    }
    // Reached only when the string has nothing but marks, as the first other piece takes up the
    // leading ones. They become one piece in the middle of the string.
    if (leading != kNone) merged.push_back({st.key, leading, text.size()});
    for (const auto& p : merged) all.emplace_back(p.at, text.substr(p.from, p.to - p.from));
  }
  // Keys measure the place along a horizontal baseline from left to right; a column's strings are
  // already in the order they read.
  if (!open_vertical_)
    sort_by_position(all, [](const std::pair<double, std::string_view>& p) { return p.first; });
  std::vector<std::string_view> glyphs;
  glyphs.reserve(all.size());
  for (const auto& p : all) glyphs.push_back(p.second);
  std::string text = bidi::glyphs_to_logical(glyphs);
  if (text != line.text) {
    line.text = std::move(text);
    line.runs.clear();
  }
}

// Joins the string to the open line or closes that line and starts another, then records the
// string's extent for the next call. Strings must come in drawing order, as each is compared only
// with the one before it.
void LineBuilder::add(interp::Shown s, std::size_t unit, bool may_join, Placement placed) {
  // The string's text as its glyphs read, for putting the line in reading order.
  std::string reading = s.text;
  // Turning the text and clearing the flag lets the string join its neighbours, since `joins`
  // wants the same flag on both sides. `reading` keeps the text as it was, and `close` builds the
  // line from that.
  if (rules_.single_glyph_actual_text && s.rtl && s.glyphs == 1 && rtl_only(s.text)) {
    s.text = bidi::to_visual(s.text);
    s.rtl = false;
    // One glyph still: it stands for the whole text as turned.
    if (!s.glyph_boxes.empty()) s.glyph_boxes = {{s.text.size(), s.bounds}};
  }
  const interp::Span span = s.span();
  // Where the string's glyphs stand along the baseline; spaces put in for
  // gaps don't count.
  double lo = std::min(span.start, span.end), hi = std::max(span.start, span.end);
  // The placement counts bytes in the text as it came, so it is checked against `reading` and not
  // against `s.text`.
  if (covers(placed, reading.size())) {
    std::optional<std::pair<double, double>> inked;
    std::size_t from = 0;
    for (const auto& g : placed) {
      if (!interp::is_blank(std::string_view(reading).substr(from, g.end - from)))
        inked = inked ? std::pair(std::min(inked->first, g.lo), std::max(inked->second, g.hi)) : std::pair(g.lo, g.hi);
      from = g.end;
    }
    // Glyphs at 10 to 20 and 20 to 30 with a blank at 30 to 40 give an extent of 10 to 30. When
    // all are blank the span's own extent stands.
    if (inked) std::tie(lo, hi) = *inked;
  }
  const bool rtl_letters = has_rtl_letter(reading);
  std::optional<Join> join;
  // A line stays within one content stream: a string from another unit starts a new one even if it
  // stands right beside the last.
  if (may_join && prev_ && open_ && *open_ < lines_.size() && prev_->unit == unit)
    join = joins(lines_[*open_], s, span, hi, rtl_letters);
  if (join) {
    TextLine& line = lines_[*open_];
    const double gap = join->gap;
    // At size 10 and scaling 1, a gap more than 2 units wider than the tracking becomes a space,
    // unless there already is one on either side.
    bool space = gap - s.tracking > std::fabs(s.state->horizontal_scaling) * line.size * 0.2 &&
                 !(!line.text.empty() && line.text.back() == ' ') && !(!s.text.empty() && s.text.front() == ' ');
    if (space) {
      line.text.push_back(' ');
      // The middle of the gap, so that sorting in `close` puts the space between the two strings.
      // Going backward, the gap runs from this string's right end to the previous one's left end.
      const double at = join->backward ? (hi + prev_->lo) / 2 : (prev_->span.end + span.start) / 2;
      stretches_.push_back({at, " ", {}});
    }
    line.text += s.text;
    line.rect = union_box(line.rect, s.bounds);
    line.baseline_bounds = union_box(line.baseline_bounds, s.baseline_bounds);
    line.word_boxes.insert(line.word_boxes.end(), s.word_boxes.begin(), s.word_boxes.end());
    // Comes after the text and the boxes were added to the line: the text is moved away here, and
    // the count has to include this string's boxes.
    line.runs.push_back({std::move(s.text), line.word_boxes.size(), space, std::move(s.glyph_boxes)});
    line.ops.push_back(s.op);
    line.ops.insert(line.ops.end(), s.merged_ops.begin(), s.merged_ops.end());
    // A line counts as mapped only if all its strings are, while the next three flags are set by a
    // single string.
    line.mapped = line.mapped && s.mapped;
    line.legacy_indic = line.legacy_indic || s.legacy_indic;
    line.actual_text = line.actual_text || s.actual_text;
    line.clip = line.clip || s.state->render_mode > 3;
    // The first error met on the line is the one kept.
    if (!line.encoding_error && s.state->encoding_error) line.encoding_error = *s.state->encoding_error;
  } else {
    // Has to come before the new line is added and `open_` changes, as it completes the old line
    // from the stretches gathered so far.
    close();
    open_vertical_ = s.vertical();
    lines_.push_back(new_line(std::move(s), unit, rules_.object_state));
    open_ = lines_.size() - 1;
  }
  // Pushed after any space for the gap, so in a column, where nothing is sorted, the space still
  // comes before the string.
  stretches_.push_back({(lo + hi) / 2, std::move(reading), std::move(placed)});
  // The size is held to at least 1 so that the gap limits in `joins` don't shrink to nothing for
  // tiny text.
  prev_ = Prev{span, s.object, std::max(s.font_size, 1.0), s.vertical(), unit, lo, hi, rtl_letters};
}

}  // namespace quarn_edit::text::detail
