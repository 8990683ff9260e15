// Page marks: headers and footers, watermarks and backgrounds, their
// removal, and the pages that paint a backdrop of their own. Each marking
// call is one engine edit, so one undo step.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/quote.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using Colour = std::array<double, 3>;
// A value or the refusal that ends the call. The readers below hand a refusal up unchanged, so the
// first bad argument met is the one the caller hears about.
template <typename T>
using Read = std::expected<T, ToolError>;

using readers::parse_color;

// "color": missing keeps the tool's default.
Read<Colour> colour(const Json& args, Colour fallback) {
  const Json* v = Args(args).get("color");
  if (!v) return fallback;
  if (!v->is_string()) return std::unexpected(ToolError::invalid("color must be a string"));
  // The parser's refusal goes up as it is, so an unreadable colour ends the call instead of
  // falling back to the default.
  return parse_color(v->get<std::string>());
}

// The outer result holds a wrong type, the inner optional a missing key, and only the latter gives
// the fallback. T comes from the fallback, so callers write 45.0 and not 45: with an int, a given
// 30.5 would be cut to 30.
template <typename T>
Read<T> number_or(const Json& args, std::string_view key, T fallback) {
  auto v = Args(args).opt_num(key);
  if (!v) return std::unexpected(v.error());
  return *v ? static_cast<T>(**v) : fallback;
}

// As number_or does: a missing key gives the fallback, while a value of the wrong type is refused
// and not read as false.
Read<bool> flag_or(const Json& args, std::string_view key, bool fallback) {
  auto v = Args(args).opt_bool(key);
  if (!v) return std::unexpected(v.error());
  return v->value_or(fallback);
}

// The listed pages, or every page of the document.
Read<std::vector<std::size_t>> pages_of(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto given = Args(args).opt_ints("pages");
  if (!given) return std::unexpected(given.error());
  // The list was read above only to learn whether one was given. Turning it into page indexes is
  // left to the shared reader, whose refusals pass through.
  if (*given) return a.pages(args);
  // Indexes are 0-based, so a document of three pages gives 0, 1, 2, and one without pages gives
  // an empty list.
  std::vector<std::size_t> all((*d)->info().pages.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return all;
}

// The picture file of a watermark or background, when one is given.
Read<std::optional<quarn_engine::edit::PictureSource>> mark_file(Automation& a, const Json& args) {
  // An empty optional means that no file was named and is a success. The callers tell it apart
  // from a file that was named but could not be used, which is a refusal.
  const Json* file = Args(args).get("file");
  if (!file) return std::nullopt;
  if (!file->is_string()) return std::unexpected(ToolError::invalid("file must be a string"));
  auto source = picture_source(a, file->get<std::string>(), args, "file_page");
  if (!source) return std::unexpected(source.error());
  return std::move(*source);
}

Output applied(Automation& a, const Json& args, quarn_engine::edit::Edit edit) {
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// Fills one edit from the arguments and applies it on the last line, so a refusal on the way
// returns before the document is touched.
Output watermark(Automation& a, const Json& args, std::vector<std::size_t> pages, bool replace) {
  // Read first because it decides whether text is required further down.
  auto picture = mark_file(a, args);
  if (!picture) return std::unexpected(picture.error());
  quarn_engine::edit::SetWatermark edit;
  edit.pages = std::move(pages);
  edit.update = replace;
  edit.picture = std::move(*picture);
  // A reference into the edit, so the edit may be moved away only after the last setting is
  // written.
  auto& s = edit.settings;
  if (edit.picture) {
    // With a picture the text may be left out and is then empty, but text of the wrong type is
    // still refused.
    auto text = Args(args).opt_str("text");
    if (!text) return std::unexpected(text.error());
    s.text = std::string(text->value_or(""));
  } else {
    // Without a picture the text is the whole mark, so a missing one is refused here.
    auto text = Args(args).str("text");
    if (!text) return std::unexpected(text.error());
    s.text = std::string(*text);
  }
  auto scale = number_or(args, "scale", 0.5);
  if (!scale) return std::unexpected(scale.error());
  // Out-of-range scales are pulled in and not refused: 3 becomes 1, and 0 becomes 0.01, so the
  // scale is never zero or negative.
  s.scale = std::clamp(*scale, 0.01, 1.0);
  auto size = number_or(args, "font_size", 0.0);
  if (!size) return std::unexpected(size.error());
  s.font_size = *size;
  auto c = colour(args, {0.6, 0.6, 0.6});
  if (!c) return std::unexpected(c.error());
  s.color = *c;
  auto opacity = number_or(args, "opacity", 0.5);
  if (!opacity) return std::unexpected(opacity.error());
  s.opacity = *opacity;
  auto rotation = number_or(args, "rotation", 45.0);
  if (!rotation) return std::unexpected(rotation.error());
  s.rotation = *rotation;
  auto behind = flag_or(args, "behind", false);
  if (!behind) return std::unexpected(behind.error());
  s.behind = *behind;
  auto dx = number_or(args, "offset_x", 0.0);
  if (!dx) return std::unexpected(dx.error());
  auto dy = number_or(args, "offset_y", 0.0);
  if (!dy) return std::unexpected(dy.error());
  // Offsets are limited in the same quiet way on both sides: 25000 becomes 20000 and -25000
  // becomes -20000.
  s.offset_x = std::clamp(*dx, -20000.0, 20000.0);
  s.offset_y = std::clamp(*dy, -20000.0, 20000.0);
  return applied(a, args, std::move(edit));
}

// Takes its settings before the picture, so when both the colour and the file are bad it is the
// colour that is reported; watermark answers the other way round.
Output background(Automation& a, const Json& args, std::vector<std::size_t> pages, bool replace) {
  quarn_engine::edit::SetBackground edit;
  edit.pages = std::move(pages);
  edit.update = replace;
  auto& s = edit.settings;
  auto c = colour(args, {1, 1, 1});
  if (!c) return std::unexpected(c.error());
  s.color = *c;
  auto opacity = number_or(args, "opacity", 1.0);
  if (!opacity) return std::unexpected(opacity.error());
  s.opacity = *opacity;
  auto scale = number_or(args, "scale", 1.0);
  if (!scale) return std::unexpected(scale.error());
  s.scale = std::clamp(*scale, 0.01, 1.0);
  // On unless the caller turns it off, unlike the other switches of these tools, which start as
  // false.
  auto backdrop = flag_or(args, "replace_backdrop", true);
  if (!backdrop) return std::unexpected(backdrop.error());
  s.replace_backdrop = *backdrop;
  auto picture = mark_file(a, args);
  if (!picture) return std::unexpected(picture.error());
  edit.picture = std::move(*picture);
  return applied(a, args, std::move(edit));
}

Output header_footer(Automation& a, const Json& args, std::vector<std::size_t> pages, bool replace) {
  quarn_engine::edit::SetHeaderFooter edit;
  edit.pages = std::move(pages);
  edit.update = replace;
  auto& s = edit.settings;
  // Pairs each argument with the address of its field. The pointers reach into the edit, so they
  // hold only while it stays in place, which it does until the final move.
  const std::pair<std::string_view, std::string*> texts[] = {
      {"header_left", &s.header_left}, {"header_center", &s.header_center}, {"header_right", &s.header_right},
      {"footer_left", &s.footer_left}, {"footer_center", &s.footer_center}, {"footer_right", &s.footer_right},
  };
  for (const auto& [key, field] : texts) {
    const Json* v = Args(args).get(key);
    // A missing key leaves the field as the settings were constructed, so one call can set a
    // single corner.
    if (!v) continue;
    if (!v->is_string()) return std::unexpected(ToolError::invalid(fmt::format("{} must be a string", key)));
    *field = v->get<std::string>();
  }
  auto size = number_or(args, "font_size", 8.0);
  if (!size) return std::unexpected(size.error());
  s.font_size = *size;
  auto font = Args(args).opt_str("font");
  if (!font) return std::unexpected(font.error());
  using quarn_edit::added::types::Family;
  // The comparison is exact, case included: "helvetica" is refused just as an unknown font is.
  const std::string_view name = font->value_or("Helvetica");
  if (name == "Helvetica")
    s.font = Family::Helvetica;
  else if (name == "Times")
    s.font = Family::Times;
  else if (name == "Courier")
    s.font = Family::Courier;
  else
    return std::unexpected(
        ToolError::invalid(fmt::format("font must be \"Helvetica\", \"Times\" or \"Courier\", not {}",
                                       quarn_platform::quote::quoted(name))));
  auto c = colour(args, {0, 0, 0});
  if (!c) return std::unexpected(c.error());
  s.color = *c;
  if (const Json* margins = Args(args).get("margins"); margins && margins->is_array()) {
    std::vector<double> numbers;
    for (const auto& v : *margins)
      if (v.is_number()) numbers.push_back(v.get<double>());
    // Checked before the copy, which writes one value for each number collected and does not look
    // at the room in the margins.
    if (numbers.size() != 4) return std::unexpected(ToolError::invalid("margins must be 4 numbers"));
    std::copy(numbers.begin(), numbers.end(), s.margins.begin());
  }
  auto start = Args(args).opt_int("start_number");
  if (!start) return std::unexpected(start.error());
  // Clamped in 64 bits before narrowing, so the cast cannot wrap: 0 becomes 1 and 5000000000
  // becomes 4294967295. Without the argument the settings keep their own start.
  if (*start) s.start_number = static_cast<std::uint32_t>(std::clamp<std::int64_t>(**start, 1, 4294967295));
  auto shrink = flag_or(args, "shrink", false);
  if (!shrink) return std::unexpected(shrink.error());
  s.shrink = *shrink;
  return applied(a, args, std::move(edit));
}

// The shared front of the four marking tools. Pages and replace are read before the tool name is
// looked at, so a bad value in either refuses whichever tool was called.
Output marks(Automation& a, std::string_view tool, const Json& args) {
  auto pages = pages_of(a, args);
  if (!pages) return std::unexpected(pages.error());
  auto replace = flag_or(args, "replace", false);
  if (!replace) return std::unexpected(replace.error());
  if (tool == "doc_watermark") return watermark(a, args, std::move(*pages), *replace);
  if (tool == "doc_background") return background(a, args, std::move(*pages), *replace);
  if (tool == "doc_header_footer") return header_footer(a, args, std::move(*pages), *replace);
  // Reached by the one registered name not handled above, doc_remove_marks.
  auto kind = Args(args).str("kind");
  if (!kind) return std::unexpected(kind.error());
  std::uint8_t which = 0;
  if (*kind == "header_footer")
    which = 0;
  else if (*kind == "watermark")
    which = 1;
  else if (*kind == "background")
    which = 2;
  else
    return std::unexpected(ToolError::invalid("unknown kind " + quarn_platform::quote::quoted(*kind)));
  return applied(a, args, quarn_engine::edit::RemoveMarks{which});
}

// Only reads: no edit is built, so the call adds no undo step.
Output backdrops(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pages = pages_of(a, args);
  if (!pages) return std::unexpected(pages.error());
  auto read = (*d)->page_backdrops(*pages);
  if (!read) return std::unexpected(error::failed(read.error()));
  // Matched to the pages by position: codes[i] speaks of (*pages)[i]. The two must stay in the
  // same order and of the same length.
  const std::vector<std::uint8_t>& codes = *read;
  Json list = Json::array();
  for (std::size_t i = 0; i < pages->size(); ++i) {
    // Pages without a backdrop are left out of the list. For indexes 0, 2 and 5 where only the
    // last two have one, the answer names pages 3 and 6.
    if (codes[i] == quarn_edit::backdrop::kNone) continue;
    list.push_back(Json{{"page", (*pages)[i] + 1},
                        {"backdrop", codes[i] == quarn_edit::backdrop::kImage ? "image" : "fill"}});
  }
  return one(Json{{"pages", std::move(list)}});
}

}  // namespace

void add_marks(Table& t) {
  // The lambda copies the view, which points at a string literal and so stays valid as long as the
  // table. Capturing the loop variable by reference would leave it dangling.
  for (std::string_view tool : {"doc_header_footer", "doc_watermark", "doc_background", "doc_remove_marks"})
    t.emplace(std::string(tool), [tool](Automation& a, const Json& args) { return marks(a, tool, args); });
  t.emplace("doc_backdrops", backdrops);
}

}  // namespace quarn_automation::families
