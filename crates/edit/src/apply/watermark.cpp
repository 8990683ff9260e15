/*
 * Adds watermarks and page backgrounds, and defines the text and resource helpers that the header
 * and footer writer shares. Both entry points work on a clone: they check the pages, remove old
 * marks if asked, then build one tagged content stream per page and place it. The clone replaces
 * the caller's document only after the last page succeeds. A background can also switch off the
 * page's own backdrop fill, leaving a record from which removal can restore it.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "apply_detail.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/backdrop_page.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::apply {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace detail {

std::array<double, 6> view_of(const Document& document, const quarn_model::Page& page) {
  const auto m = page.view_matrix(document);
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// The result has at least one line, even for empty text, and a trailing line feed adds an empty
// one: "a\r\nb\n" gives "a", "b" and "". The views point into the given text, which must outlive
// them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('\n', from);
    std::string_view line = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (at != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

double width_em(std::string_view line, std::size_t font_row) {
  // Measured on the characters, not on the drawn bytes: a tab is drawn as a
  // space but, like every control code, adds nothing to the width.
  double sum = 0;
  for (char32_t ch : quarn_fonts::pdf::decode_utf8(line)) {
    const bool control = ch < 0x20 || ch == 0x7F;
    // A character WinAnsi can't encode is measured as a question mark.
    const std::uint8_t b = control ? static_cast<std::uint8_t>(ch) : quarn_fonts::win_ansi_byte(ch).value_or('?');
    sum += quarn_fonts::std14_metrics::WIDTHS[font_row][b];
  }
  // The table counts in thousandths of an em, so the caller multiplies by the font size to get a
  // length.
  return sum / 1000;
}

void own_resources(Document& document, const quarn_model::Page& page) {
  ObjectPtr object = document.get(page.id);
  const Dict* dict = object->dict_or_stream_dict();
  // A page with its own Resources needs nothing. Running this twice is harmless, as the first run
  // creates that entry.
  if (!dict || dict->contains("Resources")) return;
  const Object* inherited = page.dict.get("Resources");
  if (!inherited) return;
  ObjectPtr resolved = document.resolve(*inherited);
  const Dict* resources = resolved->dict_or_stream_dict();
  if (!resources) return;
  // Copied by value so that the change stays on this page; the inherited dictionary may serve
  // other pages too.
  Dict copy = *resources;
  object.reset();
  (void)document.update_dict(page.id.num, page.id.generation,
                             [&](Dict& d) { d.set("Resources", Object(std::move(copy))); });
}

std::expected<std::vector<quarn_model::Page>, EditError> checked_pages(const Document& document,
                                                                       std::span<const std::size_t> pages) {
  auto all = quarn_model::pages(document);
  for (std::size_t page : pages)
    if (page >= all.size()) return std::unexpected(EditError::no_page(page));
  return all;
}

}  // namespace detail

namespace {

using detail::Done;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Switches the page's own white backdrop fill off in a copy of the stream
// that holds it, recording what was there so removal can switch it on again.
// A page whose backdrop can't be switched off is left as it is.
Done switch_off_backdrop(Document& document, const quarn_model::Page& page) {
  const ObjRef page_ref = page.id;
  auto scanned = backdrop::scan(document, page);
  // No backdrop, an image backdrop or a failed scan is no error: the background is still added,
  // just without this step.
  if (!scanned || scanned->image || !scanned->found) return {};
  const backdrop::Found& found = *scanned->found;
  auto place = found.place();
  if (!place || place->first >= found.streams.size()) return {};
  const auto [stream_at, offset] = *place;
  // Kept exactly as written, since there is more than one fill operator and removal puts these
  // bytes back.
  const std::string op_bytes = found.joined.substr(found.start, found.end - found.start);
  quarn_content::Pieces joined{found.joined, found.ends};
  // The scan joins the page's streams, so the splice edits the joined text and splits it into
  // streams again. The operator n ends the path without painting it, which leaves all other
  // content in effect.
  const auto spliced = joined.splice({{found.start, found.end, "n"}});
  if (stream_at >= spliced.size()) return {};
  const std::string& bytes = spliced[stream_at];
  // Removal parses the same first 65536 bytes, so the index found here means the same operation
  // there.
  const std::string_view head = std::string_view(bytes).substr(0, 65536);
  const auto parsed = quarn_content::parse({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < parsed.ops.size(); ++i) {
    // Only the bytes from the operator onward changed, so the n starts at the offset the fill had.
    // If no n is found there, nothing has been written yet and the page stays as it is.
    if (parsed.ops[i].start == offset &&
        quarn_content::op_code(parsed.ops[i].name) == quarn_content::OpCode::n) {
      index = i;
      break;
    }
  }
  if (!index) return {};

  const ObjRef old = found.streams[stream_at].second;
  ObjectPtr old_object = document.get(old);
  const Stream* old_stream = old_object->as_stream();
  if (!old_stream) return {};
  // Hashes the operations before the n; removal compares this to tell whether the content ahead of
  // it was edited since.
  const auto digest = backdrop::ops_hash(std::span(parsed.ops.data(), *index));
  Dict record;
  record.set("Index", Object(static_cast<std::int64_t>(*index)));
  record.set("Op", Object::string(op_bytes));
  record.set("Before", Object::string(std::string(digest.begin(), digest.end()), true));
  // The original stream's number and generation, so that removal can point back to it instead of
  // adding another copy.
  record.set("Was", Object(Array{Object(static_cast<std::int64_t>(old.num)),
                                 Object(static_cast<std::int64_t>(old.generation))}));
  Dict dict = old_stream->dict;
  dict.remove("Length");
  dict.remove("DL");
  dict.remove(quarn_cos::private_keys::kBackdrop);
  dict.set(std::string(quarn_cos::private_keys::kBackdrop), Object(std::move(record)));
  // Added as a new object rather than changed in place, because other pages may draw the original
  // stream.
  const ObjRef copy = document.add(Object(
      Stream::flate(std::move(dict), {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})));

  auto list = place::contents(document, page_ref);
  if (!list) return std::unexpected(list.error());
  bool replaced = false;
  for (auto& entry : *list) {
    // Doesn't stop at the first match: a stream listed more than once is replaced at every place.
    if (entry.as_ref() == old) {
      entry = Object(copy);
      replaced = true;
    }
  }
  if (!replaced) return {};
  auto written = document.update_dict(page_ref.num, page_ref.generation, [&](Dict& d) {
    d.set("Contents", Object(Array(list->begin(), list->end())));
  });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

}  // namespace

Done add_watermark(Document& document, std::span<const std::size_t> pages, const marks::Watermark& settings,
                   bool replace) {
  Document copy = document.clone();
  auto all = detail::checked_pages(copy, pages);
  if (!all) return std::unexpected(all.error());
  const std::string_view text = marks::trimmed(settings.text);
  // A picture can stand without text, but one of the two is needed.
  if (text.empty() && !settings.picture) return std::unexpected(EditError("type the watermark text first"));
  if (auto c = settings.first_undrawable()) return std::unexpected(place::undrawable(*c));
  // A font size of 0 is allowed and asks for an automatic size; only negative or non-finite values
  // are refused.
  if (!std::isfinite(settings.opacity) || !std::isfinite(settings.rotation) || !std::isfinite(settings.offset_x) ||
      !std::isfinite(settings.offset_y) || !std::isfinite(settings.font_size) || settings.font_size < 0)
    return std::unexpected(EditError("invalid watermark settings"));
  // What the check read serves the placing, unless removing the old marks
  // rewrites the content in between.
  std::vector<std::optional<place::Checked>> read(replace ? 0 : pages.size());
  // Only a mark drawn on top is checked. For one behind the content the entries stay empty and the
  // placing gets null.
  if (!settings.behind)
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (auto checked = place::check_on_top(copy, (*all)[pages[i]].id, replace ? nullptr : &read[i]); !checked)
        return std::unexpected(checked.error());
  if (replace)
    if (auto removed = remove_marks(copy, pages, marks::MarkKind::Watermark); !removed)
      return std::unexpected(removed.error());

  const double opacity = clamp01(settings.opacity);
  const std::string state = place::opacity_state_name(opacity);
  // Degrees to radians: 90 becomes about 1.571.
  const double angle = settings.rotation * 0.017453292519943295;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const auto lines = detail::lines_of(text);

  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The page list read once serves every page: marks change neither a
    // page's boxes nor its rotation.
    const std::size_t page = pages[i];
    const quarn_model::Page& record = (*all)[page];
    // Comes before the names are registered, so that fonts and states are added next to the
    // inherited resources instead of hiding them.
    detail::own_resources(copy, record);
    const auto [w, h] = record.display_size(copy);
    // The names are settled first: one the page already uses for something
    // else is never replaced, so the mark may be written under another.
    // Every mark, a picture too, gets the standard font with its state.
    auto names = place::register_page_resources(copy, record.id, true, opacity, {{"TQHelv", "Helvetica"}});
    if (!names) return std::unexpected(names.error());
    // Content must use the names that were really registered; the preferred ones serve only when
    // none is returned.
    const std::string font = names->fonts.empty() ? std::string("TQHelv") : names->fonts.front().second;
    std::string content = place::begin(place::kWatermark, "Watermark", detail::view_of(copy, record));
    content += "/" + names->state.value_or(state) + " gs\n";
    if (settings.picture) {
      content += marks::picture(*settings.picture, w, h, settings.scale, settings.rotation, settings.offset_x,
                                settings.offset_y);
    } else {
      // The floor keeps the division below from dividing by zero when no line has any width, as
      // with control characters alone.
      double widest = 0.01;
      for (auto line : lines) widest = std::max(widest, detail::width_em(line, 0));
      const double size = settings.font_size > 0
                              ? settings.font_size
                              : std::clamp(std::sqrt(w * w + h * h) * 0.5 / widest, 6.0, 300.0);
      // Moves the origin to the page centre plus the offsets and rotates there, so the lines below
      // are laid out around (0, 0) and turn as one block.
      content += fmt::format("{} {} {} {} {} {} cm\nBT\n/{} {} Tf\n{}\n", marks::n(cs), marks::n(sn),
                             marks::n(-sn), marks::n(cs), marks::n(w * 0.5 + settings.offset_x),
                             marks::n(h * 0.5 + settings.offset_y), font, marks::n(size),
                             marks::rgb(settings.color));
      const double count = static_cast<double>(lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const double x = -(detail::width_em(lines[i], 0) * size) * 0.5;
        // Centres the block of lines vertically, 1.15 sizes apart, and lowers each baseline by
        // 0.35 of the size so that the letters, not their baselines, sit in the middle. At size
        // 100 a single line lies at -35, two lines at 22.5 and -92.5.
        const double y = ((count - 1) * size * 1.15 * 0.5 - static_cast<double>(i) * size * 1.15) - size * 0.35;
        content += place::text_op(x, y, lines[i]);
      }
      content += "ET\n";
    }
    content += "EMC\nQ\n";
    if (settings.picture)
      if (auto added = marks::add_picture_resource(copy, record.id, *settings.picture); !added)
        return std::unexpected(added.error());
    // Null after a replacement, when nothing was kept from the check, and for a mark behind the
    // content.
    const place::Checked* checked = i < read.size() && read[i] ? &*read[i] : nullptr;
    if (auto placed = place::place_tagged(copy, record.id, "Watermark", content, settings.behind, checked); !placed)
      return std::unexpected(placed.error());
  }
  // Reached only when every page succeeded; an earlier return drops the clone and leaves the
  // caller's document unchanged.
  document = std::move(copy);
  return {};
}

Done add_background(Document& document, std::span<const std::size_t> pages, const marks::Background& settings,
                    bool replace) {
  Document copy = document.clone();
  auto all = detail::checked_pages(copy, pages);
  if (!all) return std::unexpected(all.error());
  if (replace) {
    if (auto removed = remove_marks(copy, pages, marks::MarkKind::Background); !removed)
      return std::unexpected(removed.error());
    // Removal rewrote the pages' contents: the backdrop scan reads them anew.
    all = detail::checked_pages(copy, pages);
    if (!all) return std::unexpected(all.error());
  }
  // Unlike a watermark, a background with a non-finite opacity isn't refused but drawn fully
  // opaque.
  const double opacity = std::isfinite(settings.opacity) ? clamp01(settings.opacity) : 1.0;
  const std::string state = place::opacity_state_name(opacity);

  for (std::size_t page : pages) {
    // Done before the mark is placed, so the scan sees the page's own content without the new
    // background in front of it. An opaque backdrop fill left on would cover a background drawn
    // behind it.
    if (settings.replace_backdrop)
      if (auto off = switch_off_backdrop(copy, (*all)[page]); !off) return std::unexpected(off.error());
    const quarn_model::Page& record = (*all)[page];
    detail::own_resources(copy, record);
    const auto [w, h] = record.display_size(copy);
    auto names = place::register_page_resources(copy, record.id, true, opacity, {{"TQHelv", "Helvetica"}});
    if (!names) return std::unexpected(names.error());
    std::string content = place::begin(place::kBackground, "Background", detail::view_of(copy, record));
    content += "/" + names->state.value_or(state) + " gs\n";
    // The three zeros are the rotation and the two offsets, so a background picture is only
    // scaled. A plain colour fills the whole displayed page from the origin.
    if (settings.picture)
      content += marks::picture(*settings.picture, w, h, settings.scale, 0, 0, 0);
    else
      content += marks::rgb(settings.color) + "\n0 0 " + marks::n(w) + " " + marks::n(h) + " re f\n";
    content += "EMC\nQ\n";
    if (settings.picture)
      if (auto added = marks::add_picture_resource(copy, record.id, *settings.picture); !added)
        return std::unexpected(added.error());
    // Placed behind the content, so no check for drawing on top was made and none is passed on.
    if (auto placed = place::place_tagged(copy, record.id, "Background", content, true); !placed)
      return std::unexpected(placed.error());
  }
  document = std::move(copy);
  return {};
}

}  // namespace quarn_edit::apply
