// View switches and layers: they change how a document is rendered, never
// the document, so they are not undoable and never mark it modified.

#include <ctime>
#include <map>

#include <fmt/format.h>

#include "inspection.hpp"
#include "document_access.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/numbers.hpp"
#include "text_util.hpp"

namespace quarn_engine::document {

// Keeps the order of the summary's layers and narrows both reference numbers to 32 bits for the
// renderer.
std::vector<quarn_render::raster::LayerChoice> layer_choices(const Document& doc) {
  std::vector<quarn_render::raster::LayerChoice> out;
  out.reserve(doc.info().layers.size());
  for (const auto& layer : doc.info().layers)
    out.push_back({static_cast<std::int32_t>(layer.id.num), static_cast<std::int32_t>(layer.id.generation),
                   layer.visible});
  return out;
}

}  // namespace quarn_engine::document

namespace quarn_engine::session {

using quarn_render::raster::pool::RenderPool;

namespace {

// The new pool is built from the bytes and the render config as they stand at this moment, so
// callers change the config first.
void rebuild_pool(document::Document& doc) {
  DocumentAccess::render_pool(doc) =
      RenderPool::with_mode(doc.display_bytes(), doc_state::worker_count(), doc.render_config(), false, true);
}

// Shared body of the three hide switches; `field` picks the flag. An unknown document or a value
// already set returns false before anything is touched, which spares a needless pool rebuild.
bool set_switch(Session& s, DocId id, bool quarn_render::raster::RenderConfig::*field, bool value) {
  auto* doc = s.get_mut(id);
  if (!doc || DocumentAccess::render_config(*doc).*field == value) return false;
  DocumentAccess::render_config(*doc).*field = value;
  rebuild_pool(*doc);
  DocumentAccess::changes(*doc) += 1;
  return true;
}

// Hands the layers' visibility from the summary to rendering.
void use_layer_choices(document::Document& doc) {
  // A fresh list is made each time instead of editing the shared one, so a config copied earlier
  // keeps the choices it had.
  DocumentAccess::render_config(doc).layers =
      std::make_shared<std::vector<quarn_render::raster::LayerChoice>>(document::layer_choices(doc));
  rebuild_pool(doc);
}

// Snapshot in layer order, taken before and after a batch of changes to see whether anything
// differs.
std::vector<bool> visibility(const document::Document& doc) {
  std::vector<bool> out;
  for (const auto& l : doc.info().layers) out.push_back(l.visible);
  return out;
}

}  // namespace

bool Session::set_hide_text(DocId id, bool hide) {
  return set_switch(*this, id, &quarn_render::raster::RenderConfig::hide_text, hide);
}
bool Session::set_hide_images(DocId id, bool hide) {
  return set_switch(*this, id, &quarn_render::raster::RenderConfig::hide_images, hide);
}
bool Session::set_hide_comments(DocId id, bool hide) {
  return set_switch(*this, id, &quarn_render::raster::RenderConfig::hide_comments, hide);
}

// None both for an unknown document and for one whose colours have no params set.
std::optional<quarn_render::reading::ReadingColors> Session::reading_colors(DocId id) const {
  const auto* doc = get(id);
  if (!doc || !doc->render_config_.reading.params) return std::nullopt;
  return doc->render_config_.reading;
}

// Passing none stores a default-constructed ReadingColors; the comparison is made after that
// substitution, so clearing twice returns false the second time.
bool Session::set_reading_colors(DocId id, std::optional<quarn_render::reading::ReadingColors> colors) {
  auto* doc = get_mut(id);
  if (!doc) return false;
  quarn_render::reading::ReadingColors wanted = colors.value_or(quarn_render::reading::ReadingColors{});
  if (wanted == doc->render_config_.reading) return false;
  doc->render_config_.reading = wanted;
  rebuild_pool(*doc);
  doc->changes_ += 1;
  return true;
}

// `index` is a position in the summary's layer list. Only this layer changes: radio groups are not
// consulted here, unlike in set_layer_state.
bool Session::set_layer_visible(DocId id, std::size_t index, bool visible) {
  auto* doc = get_mut(id);
  if (!doc || index >= doc->info_.layers.size() || doc->info_.layers[index].visible == visible) return false;
  doc->info_.layers[index].visible = visible;
  use_layer_choices(*doc);
  return true;
}

bool Session::reset_layers(DocId id) {
  auto* doc = get_mut(id);
  if (!doc) return false;
  bool changed = false;
  for (auto& l : doc->info_.layers) {
    // Must be worked out before the next line overwrites the visibility it compares.
    changed = changed || l.visible != l.default_visible;
    l.visible = l.default_visible;
  }
  if (changed) use_layer_choices(*doc);
  return changed;
}

// Applies the changes in order, each seeing the result of those before it. With A and B in one
// radio group and preserve_groups set, On A then On B ends with only B visible. The return value
// tells whether the end state differs from the start.
bool Session::set_layer_state(DocId id, const std::vector<std::pair<LayerAction, quarn_cos::object::ObjRef>>& changes,
                              bool preserve_groups) {
  auto* doc = get_mut(id);
  if (!doc) return false;
  auto before = visibility(*doc);
  auto& layers = doc->info_.layers;
  std::map<quarn_cos::object::ObjRef, std::size_t> by_ref;
  for (std::size_t i = 0; i < layers.size(); ++i) by_ref[layers[i].id] = i;
  // Turns off the other members of every radio group that holds `own`, as a layer can be in
  // several. Members that are not in the layer list are passed over.
  auto hide_others = [&](quarn_cos::object::ObjRef own) {
    for (const auto& group : doc->info_.layer_radio_groups) {
      if (std::find(group.begin(), group.end(), own) == group.end()) continue;
      for (auto other : group) {
        if (other == own) continue;
        if (auto it = by_ref.find(other); it != by_ref.end()) layers[it->second].visible = false;
      }
    }
  };
  for (const auto& [action, ref] : changes) {
    auto it = by_ref.find(ref);
    // A reference to no known layer is skipped and the rest of the batch still applies.
    if (it == by_ref.end()) continue;
    auto& layer = layers[it->second];
    switch (action) {
      case LayerAction::On:
        layer.visible = true;
        if (preserve_groups) hide_others(ref);
        break;
      case LayerAction::Off:
        layer.visible = false;
        break;
      case LayerAction::Toggle:
        layer.visible = !layer.visible;
        // Groups matter only when the toggle turned the layer on; turning one off never turns
        // another on.
        if (layer.visible && preserve_groups) hide_others(ref);
        break;
    }
  }
  // Compares net effect, so toggling a lone layer twice returns false and keeps the current pool.
  if (visibility(*doc) == before) return false;
  use_layer_choices(*doc);
  return true;
}

// None when the document is unknown, has no editor yet, or the outline can't be read at `path`.
std::optional<quarn_organize::outline_io::OutlineTree> Session::outline_tree(DocId id,
                                                                            const std::vector<std::size_t>& path) const {
  const auto* doc = get(id);
  if (!doc || !doc->editor_) return std::nullopt;
  auto tree = quarn_organize::outline_io::outline_tree(doc->editor_->doc, path);
  if (!tree) return std::nullopt;
  return std::move(*tree);
}

// Fonts are inspected again only when marked stale. The bytes in fonts_from_ come first when set,
// otherwise the current bytes. If inspection fails the old list stays, and the mark is cleared
// either way, so later calls don't repeat the work.
void Session::refresh_fonts(DocId id) {
  auto* doc = get_mut(id);
  if (!doc || !doc->fonts_stale_) return;
  if (auto info = detail::inspect(doc->fonts_from_ ? doc->fonts_from_ : doc->current_bytes_))
    doc->info_.fonts = std::move(info->fonts);
  doc->fonts_stale_ = false;
  doc->fonts_from_.reset();
}

std::string Session::stamp_by_line(std::string_view name) const {
  std::int64_t offset = 0;
  std::int64_t secs = clock ? clock() : doc_state::system_now().seconds;
  // An offset source wins if set. A custom clock without one leaves the offset at 0, so the text
  // doesn't depend on the machine's time zone; only the system clock uses the local zone.
  if (utc_offset) {
    offset = utc_offset();
  } else if (!clock) {
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (localtime_r(&t, &local)) offset = local.tm_gmtoff;
  }
  // The offset is added first, so the digits read below are already local time. For
  // D:20240305140709 the year sits at 2, the month at 6, the day at 8, the hour at 10 and the
  // minute at 12, giving "at 2:07 pm, Mar 05, 2024".
  auto text = quarn_cos::writer::pdf_date(secs + offset);
  // The date text is our own, all digits where these fields sit.
  auto num = [&](std::size_t at, std::size_t len) {
    return quarn_platform::numbers::parse_int<int>(std::string_view(text).substr(at, len)).value_or(0);
  };
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = num(6, 2), day = num(8, 2), hour = num(10, 2), minute = num(12, 2);
  auto year = text.substr(2, 4);
  auto trimmed = detail::trim(name);
  std::string prefix = trimmed.empty() ? "" : fmt::format("By {} ", trimmed);
  // Hours 0 and 12 both show as 12, and 13 shows as 1; am or pm is taken from the 24-hour value.
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  // A month that failed to parse is 0, and the clamp keeps the table index within 0 to 11.
  return fmt::format("{}at {}:{:02} {}, {} {:02}, {}", prefix, h12, minute, hour < 12 ? "am" : "pm",
                     kMonths[std::clamp(month, 1, 12) - 1], day, year);
}

}  // namespace quarn_engine::session
