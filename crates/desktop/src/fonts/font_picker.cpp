/*
 * Draws the installed-font picker and supplies the helpers around it that load a face, keep a
 * recent list and choose a default. While the optional picker holds a value, show draws one frame:
 * the host's font files are grouped by family, filtered by the query and painted as rows. A click
 * is only noted during drawing; afterwards the picker is reset and the path goes to the host with
 * the picker's target. Query, target and typing flag live in the picker, while the window's
 * rectangle goes into the context's memory for window_rect. The default face is chosen from the
 * same family grouping.
 */
#include "quarn_desktop/fonts/font_picker.hpp"

#include <algorithm>
#include <map>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/case_map.hpp"
#include "quarn_platform/white_space.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "../prefs/text.hpp"
#include "sfnt_probe.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::fonts::font_profile {

// Every failure, including a file above kMaxFaceBytes, comes back as nullopt, so a caller cannot
// tell the reasons apart.
std::optional<std::vector<std::uint8_t>> read_face_bytes(const std::filesystem::path& path) {
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxFaceBytes, .follow_links = true});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Puts the face at the front of the list, newest first. The bytes supply the names when the probe
// can read both; otherwise the file name stands in, so "/fonts/Foo-Bold.ttf" gives "Foo-Bold" for
// family and face alike.
void record_recent_face(std::vector<FontFace>& recent, const std::filesystem::path& path,
                        std::span<const std::uint8_t> bytes) {
  FontFace face;
  face.path = quarn_platform::utf8::lossy(path.native());
  if (auto names = fonts::sfnt_probe::names(bytes)) {
    face.family = std::move(names->family);
    face.face = std::move(names->style);
  } else {
    // The stem keeps a name that starts with its only dot whole (".hidden").
    std::filesystem::path stem = path.stem();
    // A path that ends in a separator has no file name and an empty stem, so the whole path text
    // is used instead of a blank name.
    std::string text = path.has_filename() ? quarn_platform::utf8::lossy(stem.native()) : face.path;
    face.family = text;
    face.face = text;
  }
  // The old entry for this path must go before the insert, or picking a face again would list it
  // twice. Trimming comes last, so the entry dropped is the oldest.
  std::erase_if(recent, [&](const FontFace& f) { return f.path == face.path; });
  recent.insert(recent.begin(), std::move(face));
  if (recent.size() > kMaxRecentFaces) recent.resize(kMaxRecentFaces);
}

std::optional<FontFace> installed_default_face(const std::vector<quarn_engine::text_fonts::FontFile>& files) {
  const auto families = fonts::font_picker::grouped_by_family(files);
  if (families.empty()) return std::nullopt;
  auto chosen = std::find_if(families.begin(), families.end(), [](const auto& family) {
    return quarn_platform::ascii::equal_fold(family.first, "pt astra serif");
  });
  // Without the preferred family the first group serves, which is the first by name with ASCII
  // case ignored.
  if (chosen == families.end()) chosen = families.begin();
  const auto& faces = chosen->second;
  if (faces.empty()) return std::nullopt;
  auto rank = [](std::string_view face) {
    if (face.ends_with("-BoldItalic")) return 3;
    if (face.ends_with("-Italic")) return 2;
    if (face.ends_with("-Bold")) return 1;
    return 0;
  };
  // On equal ranks min_element keeps the earliest, and the faces are already sorted, so the result
  // does not depend on the order of the input files.
  const auto plainest = std::min_element(faces.begin(), faces.end(), [&](const auto& a, const auto& b) {
    return rank(a.font) < rank(b.font);
  });
  return FontFace{quarn_platform::utf8::lossy(plainest->path.native()), plainest->family, plainest->font};
}

}  // namespace quarn_desktop::fonts::font_profile

namespace quarn_desktop::fonts::font_picker {

namespace tk = weft_ui::tk;

namespace {

// The area, search field, list and stored rectangle all derive their ids from this one, so
// changing it loses whatever is remembered under the old id.
tk::Id picker_id() {
  return tk::Id::from("quarn-font-picker");
}

// The search compares names as people write them, whatever their script.
using quarn_platform::utf8::lower;

// Faces without one of these endings share rank 0, so "Foo-Light" ranks level with "Foo-Regular"
// and the name decides between them.
int style_rank(std::string_view font) {
  auto ends = [&](std::string_view tail) { return font.size() >= tail.size() && font.ends_with(tail); };
  if (ends("-BoldItalic")) return 3;
  if (ends("-Italic")) return 2;
  if (ends("-Bold")) return 1;
  return 0;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files) {
  using quarn_platform::ascii::lower;
  // The lowered name comes first in the key so that "arial" and "Arial" sort side by side; the
  // original name comes second so that they remain separate groups.
  std::map<std::pair<std::string, std::string>, std::vector<quarn_engine::text_fonts::FontFile>> groups;
  for (const auto& f : files) groups[{lower(f.family), f.family}].push_back(f);
  std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> out;
  for (auto& [key, list] : groups) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      const int ra = style_rank(a.font), rb = style_rank(b.font);
      if (ra != rb) return ra < rb;
      return a.font < b.font;
    });
    out.emplace_back(key.second, std::move(list));
  }
  return out;
}

std::optional<std::vector<quarn_engine::text_fonts::FontFile>> Host::installed_font_files(tk::Context& ctx) {
  return files::installed_font_files(ctx);
}

// Drops the family prefix that the heading already shows: family "Lato" and face "Lato-Bold" give
// "Bold". The size test leaves "Lato-" whole, since cutting it would give an empty label.
std::string face_label(std::string_view family, std::string_view face) {
  if (face.size() > family.size() + 1 && face.starts_with(family) && face[family.size()] == '-')
    return std::string(face.substr(family.size() + 1));
  return std::string(face);
}

// A query of nothing but white space becomes the empty key, which face_matches accepts for every
// face.
std::string search_key(std::string_view query) {
  return lower(quarn_platform::utf8::trim_white_space(query));
}

// The key must already be lowered by search_key, as only the names are lowered here. A match on
// the family keeps all of its faces.
bool face_matches(std::string_view key, std::string_view family, std::string_view face) {
  if (key.empty()) return true;
  return lower(family).find(key) != std::string::npos || lower(face).find(key) != std::string::npos;
}

// The width is 45% of the screen within 420 to 640: 1200 gives 540, 800 gives 420. The list takes
// two thirds of the height, but from 420 downwards the 140 reserved for the rest is the tighter
// bound: 400 gives 260. The 160 floor still yields to two thirds, so 210 gives 140.
PickerSize picker_size(tk::Rect screen) {
  const float w = screen.width(), h = screen.height();
  return {std::clamp(0.45f * w, 420.0f, 640.0f), std::min(2.0f * h / 3.0f, std::max(h - 140.0f, 160.0f))};
}

// Holds the rectangle from the last frame that show drew. Closing does not clear it, so a value
// here does not mean that the picker is open.
std::optional<tk::Rect> window_rect(const tk::Context& ctx) {
  return ctx.memory().read<tk::Rect>(picker_id().with("rect"));
}

void show(std::optional<FontPicker>& picker, Host& host, tk::Context& ctx) {
  if (!picker) return;
  const PickerSize size = picker_size(ctx.screen_rect());
  std::optional<std::filesystem::path> chosen;
  bool close = false;

  const tk::Vec2 pos{ctx.screen_rect().center().x - size.width / 2, ctx.screen_rect().min.y + 60.0f};
  const tk::Style& style = ctx.style();
  tk::Area area(picker_id(), tk::Order::Foreground);
  area.fixed_pos(pos)
      .min_size({size.width, 0})
      .constrain_to(ctx.screen_rect())
      .fill(style.visuals.window_fill, style.visuals.window_stroke, {12, 12}, 6.0f);
  tk::AreaResponse shown = area.show(ctx, [&](tk::Ui& ui) {
    ui.horizontal([&](tk::Ui& row) {
      tk::Response title = row.label(i18n::t("Installed fonts"));
      ctx.access().node(title.id).role = tk::Role::Label;
      if (row.button(i18n::t("Close")).clicked) close = true;
    });
    tk::TextEdit::single_line(picker->query)
        .id(picker_id().with("search"))
        .hint_text(i18n::t("Search fonts…"))
        .desired_width(size.width - 24.0f)
        .min_height(30.0f)
        .margin({6, 7})
        .show(ui);
    ui.add_space(4.0f);
    tk::vertical_scroll(ui, picker_id().with("list"), size.list_max_height, std::nullopt, [&](tk::Ui& list) {
      // Computed after the text field has run, so the list follows what was typed in this same
      // frame.
      const std::string key = search_key(picker->query);
      auto files = host.installed_font_files(ctx);
      // No value means the search for fonts is still going on; an empty list means it has finished
      // and found none.
      if (!files) {
        list.label(i18n::t("Finding document fonts…"));
        return;
      }
      if (files->empty()) {
        list.label(i18n::t("No installed fonts support Russian. Load a font file."));
        return;
      }
      bool first = true;
      for (const auto& [family, faces] : grouped_by_family(*files)) {
        const bool shown_first = first;
        first = false;
        // These pointers refer into the grouped result, which the range-for keeps alive until the
        // loop ends.
        std::vector<const quarn_engine::text_fonts::FontFile*> kept;
        for (const auto& f : faces)
          if (face_matches(key, family, f.font)) kept.push_back(&f);
        if (kept.empty()) continue;
        if (!shown_first) list.add_space(6.0f);
        // The family heading stands out from its rows in the strong face.
        tk::Response heading = dialogs::wrapped_text(
            list, family, dialogs::family_font(ctx, "semibold", style.body_size), style.visuals.text_color());
        ctx.access().node(heading.id).role = tk::Role::Label;
        for (const auto* f : kept) {
          const std::string label = face_label(family, f->font);
          const float width = list.available_rect().width();
          // The id comes from the path and not the row's position, so a row keeps its identity
          // while the filter hides others.
          tk::Response row = list.allocate_exact({width, 26.0f}, tk::Sense::clicks(),
                                                 list.make_id("face").with(f->path.native()));
          if (row.hovered || row.has_focus)
            list.painter().rect_filled(row.rect, 3.0f, style.visuals.widgets.hovered.weak_bg_fill);
          const float text_size = style.body_size;
          const tk::Vec2 ts = ctx.text_size(label, text_size);
          list.painter().text({row.rect.min.x + 8.0f, row.rect.center().y - ts.y / 2}, label, text_size,
                              style.visuals.text_color());
          tk::AccessNode& node = ctx.access().node(row.id);
          node.role = tk::Role::ListBoxOption;
          node.label = label;
          // The path is copied because the file list ends with this closure, while the choice is
          // handled after the area is done.
          if (row.clicked) chosen = f->path;
        }
      }
    });
  });
  ctx.memory().insert(picker_id().with("rect"), shown.rect);

  // An Escape that a focused text field had in the last frame only leaves
  // the field; the next one closes the picker.
  bool escaped = !picker->typing && ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0;
  // Updated after the Escape test, which needs the previous frame's value: by now the field may
  // already have given up the focus.
  picker->typing = ctx.wants_keyboard_input();

  // Closing takes precedence, so a row clicked in the same frame is dropped.
  if (escaped || close) {
    picker.reset();
    return;
  }
  if (chosen) {
    // The target is copied out first because the reset destroys the picker that holds it. The host
    // is then called with the picker already closed.
    FontRequest target = picker->target;
    picker.reset();
    host.use_paths(target, {std::move(*chosen)});
  }
}

}  // namespace quarn_desktop::fonts::font_picker
