// The page's text lines as the redaction audit reads them, and where a
// line was painted.

#include <algorithm>
#include <functional>
#include <optional>

#include "line_builder.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::lines {

namespace {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

struct AuditReading {
  const quarn_cos::document::Document& document;
  FormBudget budget;
  std::vector<quarn_cos::object::ObjRef> form_stack;
  // Shown strings still allowed, shared by the page and all its forms.
  std::uint64_t records = interp::kRecordBudget;
  std::vector<TextLine> lines;
};

std::expected<void, EditError> read(AuditReading& r, const std::vector<quarn_content::Op>& ops,
                                    const Dict& resources, interp::Carry& carry,
                                    const std::function<std::size_t(std::size_t)>& unit, bool page);

// The text of the form a Do draws, read into the reading's lines.
std::expected<void, EditError> enter(AuditReading& r, const Dict& resources, const interp::CallRecord& call,
                                     std::uint64_t& budget) {
  auto form = form_call(r.document, resources, call.name, call.state.ctm, r.form_stack, r.budget);
  // Text the limits kept from being read could lie under a cover.
  if (r.budget.limited) return std::unexpected(EditError(interp::kTextTooLarge));
  if (!form) return {};
  const auto parsed = quarn_content::parse(form->data);
  r.form_stack.push_back(*form->reference);
  interp::Ts start = call.state;
  start.ctm = form->matrix;
  auto carry = interp::Carry::from(start);
  carry.budget = budget;
  // A form without resources of its own draws with those of its caller.
  Dict form_resources = resources;
  if (form->resources && form->resources->dict_or_stream_dict())
    form_resources = *form->resources->dict_or_stream_dict();
  else if (const auto* fd = form->form->dict_or_stream_dict())
    if (const Object* own = fd->get("Resources"); own && own->is_dict()) form_resources = *own->as_dict();
  auto done = read(r, parsed.ops, form_resources, carry, [](std::size_t) { return std::size_t{0}; }, false);
  if (!done) return done;
  budget = carry.budget;
  r.form_stack.pop_back();
  return {};
}

// Reads `ops` into the reading's lines, and at each Do the form it draws.
// On the page, the lines a form gives take the place of the page's Do that
// drew it: its content stream and its operator.
std::expected<void, EditError> read(AuditReading& r, const std::vector<quarn_content::Op>& ops,
                                    const Dict& resources, interp::Carry& carry,
                                    const std::function<std::size_t(std::size_t)>& unit, bool page) {
  interp::FontCache fonts;
  std::vector<interp::CallRecord> calls;
  carry.records = r.records;
  std::vector<detail::Placement> placed;
  auto shown = detail::interpret_placed(r.document, ops, resources, fonts, carry, &calls, nullptr, placed, true);
  r.records = carry.records;
  if (!shown) return std::unexpected(shown.error());
  detail::LineBuilder builder(r.lines, {});
  std::size_t next_call = 0;
  auto call = [&](const interp::CallRecord& c) -> std::expected<void, EditError> {
    builder.forget();
    const std::size_t from = r.lines.size();
    if (auto done = enter(r, resources, c, carry.budget); !done) return done;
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
    for (; next_call < calls.size() && calls[next_call].op < s.op; ++next_call, called = true)
      if (auto done = call(calls[next_call]); !done) return done;
    const std::size_t u = unit(s.op);
    builder.add(std::move(s), u, !called, std::move(placed[i]));
  }
  builder.forget();
  for (; next_call < calls.size(); ++next_call)
    if (auto done = call(calls[next_call]); !done) return done;
  return {};
}

}  // namespace

std::expected<std::vector<TextLine>, EditError> glyph_text_lines(const quarn_cos::document::Document& document,
                                                                 const quarn_model::Page& page) {
  Dict resources;
  if (const Object* value = page.dict.get("Resources"))
    if (auto d = document.dict(*value)) resources = std::move(*d);
  AuditReading r{document, {}, {}, interp::kRecordBudget, {}};
  auto streams = content_streams_within(document, page.dict, r.budget.budget);
  if (!streams) return std::unexpected(streams.error());
  const auto joined = join(*streams);
  const auto parsed = joined.parse();
  auto carry = interp::Carry::new_();
  auto done = read(r, parsed.ops, resources, carry,
                   [&](std::size_t op) { return unit_of_op(parsed.ops, joined, op); }, true);
  if (!done) return std::unexpected(done.error());
  detail::finish_lines(r.lines);
  return std::move(r.lines);
}

}  // namespace quarn_edit::text::lines

namespace quarn_edit::text {

std::pair<std::size_t, std::size_t> TextLine::first_paint_pos() const {
  return {unit, ops.empty() ? 0 : *std::min_element(ops.begin(), ops.end())};
}

}  // namespace quarn_edit::text
