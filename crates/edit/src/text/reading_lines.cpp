#include "quarn_edit/text/reading_lines.hpp"

#include <limits>

#include "line_builder.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/indic.hpp"

namespace quarn_edit::text {
namespace {
// The operators `reader` parses, handed to `fn` lines::kReadBatch at a time
// until it returns false.
template <class Fn>
void each_parsed_batch(quarn_content::Ops reader, Fn&& fn) {
  std::vector<quarn_content::Op> batch;
  batch.reserve(lines::kReadBatch);
  for (bool more = true; more;) {
    batch.clear();
    while (batch.size() < lines::kReadBatch) {
      auto op = reader.next();
      if (!op) {
        more = false;
        break;
      }
      batch.push_back(std::move(*op));
    }
    if (!batch.empty() && !fn(std::span<const quarn_content::Op>(batch))) return;
  }
}
}  // namespace
}  // namespace quarn_edit::text

namespace quarn_edit::text::reading_lines {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {
// What a missing or unreadable resource dictionary reads as.
const Dict kNoEntries;
}  // namespace

namespace {

// The lines of the strings a unit shows, in the order shown, with the text
// of each form it draws read where the form is drawn.
std::expected<void, EditError> build(ReadingWalker& walker, const Dict& resources,
                                     std::vector<interp::Shown>& shown, const std::vector<interp::CallRecord>& calls,
                                     std::vector<detail::Placement>& placed, interp::Carry& carry, const UnitFn& unit) {
  // Reading order for right-to-left lines too: the export that reads these
  // lines writes text, which must read as it is read on the page.
  detail::LineBuilder builder(walker.lines,
                              {.single_glyph_actual_text = false,
                               .invisible_gap = false,
                               .logical_order = true,
                               .object_state = false});
  std::size_t next_call = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto& s = shown[i];
    bool called = false;
    while (next_call < calls.size() && calls[next_call].op < s.op) {
      if (auto r = enter(walker, resources, calls[next_call], carry.budget); !r) return r;
      ++next_call;
      called = true;
    }
    if (called) builder.forget();
    const std::size_t u = unit(s.op);
    builder.add(std::move(s), u, !called, std::move(placed[i]));
  }
  builder.forget();
  for (; next_call < calls.size(); ++next_call)
    if (auto r = enter(walker, resources, calls[next_call], carry.budget); !r) return r;
  return {};
}

// The properties a unit's marked content names: viewed where they lie (or
// held when referenced): every form walked reads them, and a copy per walk
// costs more than the walk's text.
quarn_cos::held::HeldDict properties_of(const quarn_cos::document::Document& doc, const Dict& resources) {
  return quarn_cos::held::dict_in_place(doc, resources.get("Properties"));
}

// A unit's walk, whichever way its operators come: `interpret` places the
// unit's shown text with the fonts, calls, properties and placements given.
template <class Interpret>
std::expected<void, EditError> walk_unit(ReadingWalker& walker, const Dict& resources, interp::Carry& carry,
                                         const UnitFn& unit, Interpret&& interpret) {
  const auto& doc = *walker.document;
  const auto held_properties = properties_of(doc, resources);
  const Dict& properties = held_properties ? *held_properties : kNoEntries;
  interp::FontCache fonts;
  std::vector<interp::CallRecord> calls;
  carry.records = walker.records;
  std::vector<detail::Placement> placed;
  auto shown = interpret(doc, fonts, calls, properties, placed);
  walker.records = carry.records;
  if (!shown) return std::unexpected(shown.error());
  return build(walker, resources, *shown, calls, placed, carry, unit);
}

// walk for a unit whose operators come in batches.
std::expected<void, EditError> walk_read(ReadingWalker& walker, const detail::Batches& batches,
                                         const Dict& resources, interp::Carry& carry, const UnitFn& unit) {
  return walk_unit(walker, resources, carry, unit,
                   [&](const auto& doc, auto& fonts, auto& calls, const Dict& properties, auto& placed) {
                     return detail::interpret_placed(doc, batches, resources, fonts, carry, &calls, &properties,
                                                     placed, walker.fonts);
                   });
}

}  // namespace

std::expected<void, EditError> walk(ReadingWalker& walker, const std::vector<quarn_content::Op>& ops,
                                    const Dict& resources, interp::Carry& carry, const UnitFn& unit) {
  return walk_unit(walker, resources, carry, unit,
                   [&](const auto& doc, auto& fonts, auto& calls, const Dict& properties, auto& placed) {
                     return detail::interpret_placed(doc, ops, resources, fonts, carry, &calls, &properties, placed,
                                                     false, walker.fonts);
                   });
}

std::expected<void, EditError> enter(ReadingWalker& walker, const Dict& resources, const interp::CallRecord& call,
                                     std::uint64_t& budget) {
  const auto& doc = *walker.document;
  auto form = lines::form_call(doc, resources, call.name, call.state.ctm, walker.form_stack, walker.budget);
  if (!form) return {};
  const std::size_t u = walker.next_unit;
  if (walker.next_unit != std::numeric_limits<std::size_t>::max()) ++walker.next_unit;
  walker.form_stack.push_back(*form->reference);
  interp::Ts start = call.state;
  start.ctm = form->matrix;
  auto carry = interp::Carry::from(start);
  carry.budget = budget;
  // The form's resources are read where they lie: `form` holds them.
  const Dict* form_resources = &resources;
  if (form->resources && form->resources->dict_or_stream_dict()) {
    form_resources = form->resources->dict_or_stream_dict();
  } else if (const auto* fd = form->form->dict_or_stream_dict(); fd && fd->get("Resources") &&
                                                                  fd->get("Resources")->is_dict()) {
    form_resources = fd->get("Resources")->as_dict();
  }
  // The form's operators are read as they are parsed, kReadBatch at a
  // time, as a page's are: a form of many operators no longer holds its
  // whole parse while its text is read.
  const std::span<const std::uint8_t> bytes(form->data);
  const detail::Batches batches = [bytes](const std::function<void(std::span<const quarn_content::Op>)>& fn) {
    each_parsed_batch(quarn_content::Ops(bytes), [&](std::span<const quarn_content::Op> batch) {
      fn(batch);
      return true;
    });
  };
  auto r = walk_read(walker, batches, *form_resources, carry, [u](std::size_t) { return u; });
  if (!r) return r;
  budget = carry.budget;
  walker.form_stack.pop_back();
  return {};
}

}  // namespace quarn_edit::text::reading_lines

namespace quarn_edit::text::lines {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, std::size_t page) {
  return reading_lines(document, page, nullptr);
}

std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, std::size_t page, quarn_content::FontStore* fonts) {
  auto content = page_content(document, page);
  if (!content) return std::unexpected(content.error());
  return reading_lines(document, *content, fonts);
}

std::expected<PageContent, EditError> page_content(const quarn_cos::document::Document& document,
                                                   std::size_t page) {
  auto content = page_content_unparsed(document, page);
  if (content) content->parsed = content->joined.parse();
  return content;
}

std::expected<PageContent, EditError> page_content_unparsed(const quarn_cos::document::Document& document,
                                                            std::size_t page) {
  auto p = page_dict(document, page);
  if (!p) return std::unexpected(p.error());
  PageContent content;
  auto streams = content_streams_within(document, p->dict, content.budget);
  if (!streams) return std::unexpected(streams.error());
  content.page = std::move(*p);
  content.streams = streams->size();
  content.joined = lines::join(*streams);
  // The decoded streams are in the joined bytes now.
  streams->clear();
  streams->shrink_to_fit();
  return content;
}

std::expected<std::pair<std::vector<TextLine>, bool>, EditError> reading_lines(
    const quarn_cos::document::Document& document, const PageContent& content, quarn_content::FontStore* fonts) {
  const auto held_resources = quarn_cos::held::dict_in_place(document, content.page.dict.get("Resources"));
  const Dict& resources = held_resources ? *held_resources : reading_lines::kNoEntries;
  reading_lines::ReadingWalker walker;
  walker.document = &document;
  walker.fonts = fonts;
  walker.budget.budget = content.budget;
  walker.next_unit = content.streams;
  const auto& joined = content.joined;
  const auto& parsed = content.parsed;
  auto carry = interp::Carry::new_();
  std::expected<void, EditError> r;
  if (!parsed.ops.empty() || joined.bytes.empty()) {
    r = reading_lines::walk(walker, parsed.ops, resources, carry,
                            [&](std::size_t op) { return unit_of_op(parsed.ops, joined, op); });
  } else {
    // Read as parsed: the stream an operator came from is known by the
    // number of the first operator at or past each stream's start.
    std::vector<std::size_t> firsts;
    const detail::Batches batches = [&](const std::function<void(std::span<const quarn_content::Op>)>& fn) {
      std::size_t number = 0;
      each_batch(content, [&](std::span<const quarn_content::Op> batch) {
        for (const auto& op : batch) {
          while (firsts.size() < joined.bounds.size() && joined.bounds[firsts.size()] <= op.start)
            firsts.push_back(number);
          ++number;
        }
        fn(batch);
        return true;
      });
    };
    r = reading_lines::walk_read(walker, batches, resources, carry, [&](std::size_t op) -> std::size_t {
      if (joined.bounds.empty()) return 0;
      std::size_t n = 0;
      for (auto f : firsts)
        if (f <= op) ++n;
      return std::min(n, joined.bounds.size() - 1);
    });
  }
  if (!r) return std::unexpected(r.error());
  for (auto& line : walker.lines) {
    if (line.legacy_indic && !line.actual_text) {
      std::string text = indic::to_logical(line.text);
      if (text != line.text) {
        line.text = std::move(text);
        line.runs.clear();
      }
    }
  }
  std::erase_if(walker.lines, [](const TextLine& l) { return interp::is_blank(l.text); });
  return std::pair(std::move(walker.lines), walker.budget.limited);
}

void each_batch(const PageContent& content, const std::function<bool(std::span<const quarn_content::Op>)>& fn) {
  if (!content.parsed.ops.empty() || content.joined.bytes.empty()) {
    if (!content.parsed.ops.empty()) (void)fn(content.parsed.ops);
    return;
  }
  each_parsed_batch(quarn_content::Ops(content.joined.span(), content.joined.bounds), fn);
}

}  // namespace quarn_edit::text::lines
