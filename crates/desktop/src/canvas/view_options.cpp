/*
 * Applies one named view option, given as text, to a DocView. The outer optional tells whether the
 * name is known and the inner Result whether the value was accepted, so a caller can pass an
 * unknown name on to another handler. Values are checked before the view is touched, which leaves
 * it unchanged after a rejected value.
 */
#include "quarn_desktop/canvas/view_options.hpp"

#include <cstdint>
#include <limits>

#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/options/number_text.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "quarn_desktop/prefs/values.hpp"

namespace quarn_desktop::canvas {

namespace {

using Result = std::expected<void, std::string>;

Result fail(std::string_view text) { return std::unexpected(std::string(text)); }

std::optional<bool> on_off(std::string_view v) {
  if (v == "on") return true;
  if (v == "off") return false;
  return std::nullopt;
}

}  // namespace

// An empty optional means the name is not handled here; an unexpected inside it means the name
// matched but its value was refused.
std::optional<Result> apply_view_option(DocView& view, std::string_view name, std::string_view value) {
  if (name == "zoom") {
    auto z = DocView::parse_zoom_percent(value);
    if (!z) return fail("zoom must be a percentage above 0");
    view.set_zoom(*z);
    return Result{};
  }
  if (name == "layout") {
    auto token = parse_display_token(value);
    if (!token) return fail(prefs::kNoSuchLayout);
    view.set_display(token->first, token->second);
    return Result{};
  }
  if (name == "continuous") {
    auto b = on_off(value);
    if (!b) return fail("continuous must be on or off");
    view.set_display(view.layout, *b);
    return Result{};
  }
  if (name == "cover") {
    auto b = on_off(value);
    if (!b) return fail("cover must be on or off");
    // Only turning the cover on needs the two-page layout; turning it off is accepted in any
    // layout.
    if (*b && view.layout != PageLayout::TwoUp) return fail("switch to two-page view first to show the cover page");
    if (view.cover != *b) {
      view.cover = *b;
      // Scrolling back to the current page happens only on a real change, so repeating the option
      // does not move the reader.
      view.scroll_to = ScrollTo{view.current_page, 0.0f};
    }
    return Result{};
  }
  if (name == "rotate") {
    auto n = options::parse_unsigned(value);
    if (!n || *n > 65535 || *n % 90 != 0) return fail("rotate: 0, 90, 180 or 270");
    // Whole turns are taken off, so 450 is stored as 90 and 360 as 0.
    const auto rotation = static_cast<std::uint16_t>(*n % 360);
    if (rotation != view.rotation) {
      view.rotation = rotation;
      view.scroll_to = ScrollTo{view.current_page, 0.0f};
    }
    return Result{};
  }
  if (name == "page") {
    auto n = options::parse_unsigned(value);
    if (!n) return std::unexpected(n.error());
    // The text counts pages from 1 and the view from 0: "3" gives index 2. Zero is caught first,
    // since subtracting 1 would wrap around, and lands on the first page like "1".
    const std::uint64_t index = *n == 0 ? 0 : *n - 1;
    view.go_to_page(static_cast<std::size_t>(std::min<std::uint64_t>(index, std::numeric_limits<std::size_t>::max())));
    return Result{};
  }
  if (name == "fields") {
    view.highlight_fields = value != "off";
    return Result{};
  }
  if (name == "notice") {
    view.hide_notices = value == "off";
    return Result{};
  }
  if (name == "thumbnail-zoom") {
    auto factor = options::parse_percentage(value);
    if (!factor) return fail(factor.error());
    // The test is written as a negated range so that NaN, which fails both comparisons, is refused
    // too.
    if (!(*factor >= 0.5 && *factor <= 1.5)) return fail("thumbnail-zoom must be between 50 and 150");
    // As the panel's own size control: the list brings the current page
    // back into view at the new size.
    const float f = static_cast<float>(*factor);
    if (view.thumbnail_zoom != f) {
      view.thumbnail_zoom = f;
      view.thumbs_seen_page.reset();
    }
    return Result{};
  }
  if (name == "select") {
    auto pages = options::page_ranges::parse(value, view.page_count);
    if (!pages) return fail(pages.error().message());
    view.select_pages(*pages);
    return Result{};
  }
  if (name == "find") {
    // Opens find as Ctrl+F does and searches for the text at once.
    find::open_find(view);
    // open_find has to run first, because the query is written through view.find. The search is
    // then rerun with the new text.
    view.find->query = std::string(value);
    view.rerun_find();
    return Result{};
  }
  return std::nullopt;
}

}  // namespace quarn_desktop::canvas
