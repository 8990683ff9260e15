/*
 * Shows a PDF optimizing run as display text and draws the form that sets one up. The text helpers
 * turn a running stage or a finished outcome into translated phrases, a bar position, sizes and a
 * file name. The form is redrawn each frame by body, which edits the OptimizeDraft in place: its
 * rows write into draft.options, its discard boxes into draft.discard, and draft.tab picks which
 * group is drawn. Nothing stores the preset's name; it is worked out again from the options, so a
 * changed option can turn it into Custom. Labels stay in English until they are passed to i18n::t.
 */
#include "quarn_desktop/workflows/optimize_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop::workflows::optimize_ui {

namespace tk = weft_ui::tk;
namespace opt = quarn_optimize;
using quarn_redact::sanitize::Hidden;

// The fractions rise in the order of the branches: 0, 0.03, 0.05 to 0.8 for the images, then 0.8,
// 0.85 and 0.9, so the bar doesn't run backwards while stages arrive in that order. The last
// branch takes whatever stage has no branch of its own, so a newly added stage would read as
// writing the copy until it gets one.
Card stage_card(const OptimizeStage& stage) {
  using S = OptimizeStage;
  return std::visit(
      [](const auto& s) -> Card {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, S::RemovingUserData>) {
          return {i18n::t("Optimizing\u2026 removing user data"), 0.0f};
        } else if constexpr (std::is_same_v<T, S::MergingFragments>) {
          return {i18n::t("Optimizing\u2026 merging image fragments"), 0.03f};
        } else if constexpr (std::is_same_v<T, S::Image>) {
          // The text counts the image being worked on, from one: 3 done of 10 reads "image 4 of
          // 10". The cap keeps 10 done of 10 from reading 11, and a total of zero reads "image 1
          // of 1".
          const std::size_t total = std::max<std::size_t>(s.total, 1);
          const std::size_t done = std::min(s.done + 1, total);
          // The bar counts finished images instead: 3 of 10 gives 0.05 + 0.75 × 0.3 = 0.275, and
          // 10 of 10 gives 0.8, where cleaning up starts. A total of zero goes straight to 0.8,
          // which also avoids dividing by it.
          const float fraction =
              s.total == 0 ? 0.8f
                           : 0.05f + 0.75f * static_cast<float>(std::min(s.done, s.total)) / static_cast<float>(s.total);
          return {i18n::fmt(i18n::t("Optimizing\u2026 image {d} of {t}"),
                            {{"d", std::to_string(done)}, {"t", std::to_string(total)}}),
                  fraction};
        } else if constexpr (std::is_same_v<T, S::CleaningUp>) {
          return {i18n::t("Optimizing\u2026 cleaning up"), 0.8f};
        } else if constexpr (std::is_same_v<T, S::MergingObjects>) {
          return {i18n::t("Optimizing\u2026 merging identical objects"), 0.85f};
        } else {
          return {i18n::t("Optimizing\u2026 writing the copy"), 0.9f};
        }
      },
      stage.value);
}

// The result is a tail to append to a sentence, so it brings its own "; " and is empty when there
// is nothing to tell. Two images and one discarded item give "; 2 images optimized, 1 item
// discarded".
std::string detail_text(const OptimizeOutcome& outcome) {
  std::vector<std::string> phrases;
  const auto lang = i18n::current();
  const std::uint64_t images = outcome.report.images_resampled + outcome.report.images_recompressed;
  if (images > 0) phrases.push_back(i18n::trn(lang, images, "{n} image optimized", "{n} images optimized"));
  // The kinds are summed into one number; the phrase doesn't say what was discarded.
  std::uint64_t discarded = 0;
  for (const auto& [kind, count] : outcome.discarded) discarded += count;
  if (discarded > 0) phrases.push_back(i18n::trn(lang, discarded, "{n} item discarded", "{n} items discarded"));
  if (phrases.empty()) return {};
  std::string out = "; ";
  for (std::size_t i = 0; i < phrases.size(); ++i) out += (i ? ", " : "") + phrases[i];
  return out;
}

// Units step by 1024, so 1536 bytes reads "1.5 KB" and 1,048,576 bytes reads "1.0 MB". Only the
// byte form goes through the plural rules of the current language.
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return i18n::trn(i18n::current(), bytes, "{n} byte", "{n} bytes");
  if (bytes < 1'048'576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'048'576.0);
}

// Gives the bare number without a percent sign: 2000 bytes down to 1500 gives "25". A copy that
// grew gives a negative number, and an empty original gives "0" instead of dividing by zero.
std::string smaller_percent(std::uint64_t before, std::uint64_t after) {
  const double pct = before == 0 ? 0.0 : (1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0;
  return fmt::format("{:.0f}", pct);
}

// Only the part after the last dot is dropped, so "plan.v2.pdf" becomes "plan.v2 (optimized).pdf".
// A name without a dot is kept whole.
std::string suggested_name(std::string_view file_name, OptimizeMode mode) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  return std::string(stem) + (mode == OptimizeMode::Reduce ? " (reduced).pdf" : " (optimized).pdf");
}

// ---- PDF Optimizer ----

namespace {

constexpr float kTitleSize = 18.0f;

// A named JPEG quality. The name is the English key for translation and the number is what a pick
// stores.
struct Level {
  std::string_view name;
  std::uint8_t quality;
};
// Kept in rising order of quality. The drop-down in image_row lists the entries in this order and
// uses the picked index to read the quality back, and quality_level settles ties in favour of the
// earlier entry.
constexpr std::array<Level, 5> kLevels{{{"Minimum", 25}, {"Low", 45}, {"Medium", 60}, {"High", 80}, {"Maximum", 95}}};

tk::FontId text_font(const tk::Ui& ui, float size) { return dialogs::family_font(ui.ctx(), "proportional", size); }

void heading(tk::Ui& ui, std::string_view text, float size) {
  dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "semibold", size), dialogs::Tokens::get(ui.ctx()).text);
}

tk::Response label(tk::Ui& ui, std::string_view text, float size) {
  return dialogs::wrapped_text(ui, text, text_font(ui, size), dialogs::Tokens::get(ui.ctx()).text);
}

// The label of a control in a row, centred on the row's height.
tk::Id row_label(tk::Ui& row, std::string_view text) {
  // The cell is as wide as the text measured at 13 points, plus 2, so the control follows right
  // after its label whatever the length of the translation.
  const float width = widgets::text_width(row.ctx(), text, dialogs::family_font(row.ctx(), "proportional", 13.0f));
  return dialogs::grid_label(row, text, {width + 2.0f, 30.0f}, dialogs::Tokens::get(row.ctx()).text);
}

// A drop-down labelled by `by`: the index picked this frame, if any.
// The entry equal to the shown text is marked unless `mark` is off, for a
// button that shows the nearest entry to a value none of them holds.
std::optional<std::size_t> drop_down(tk::Ui& ui, std::string_view salt, tk::Id by, float width, const std::string& shown,
                                     const std::vector<std::string>& texts, bool mark = true) {
  // Set only inside the list's closure, on the frame an entry is clicked. On other frames it stays
  // empty, so callers change their option only on a real pick.
  std::optional<std::size_t> picked;
  const tk::Id id = ui.make_id(salt);
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(width).selected_text(shown),
                                  [&](tk::Ui& list) {
                                    // The marked entry is found by comparing translated texts, not
                                    // indices, so the shown text must come from the same
                                    // translation as the entries.
                                    for (std::size_t i = 0; i < texts.size(); ++i)
                                      if (list.selectable(mark && texts[i] == shown, texts[i]).clicked) picked = i;
                                  });
  // Ties the button to its visible label for assistive technology. The id comes from the response,
  // so this has to follow the drawing of the combo box.
  ui.ctx().access().node(out.response.id).labelled_by = by;
  return picked;
}

// The names are returned in English and translated by the caller. The return after the switch
// covers a value that matches no enumerator.
std::string_view compatibility_label(opt::Compatibility c) {
  switch (c) {
    case opt::Compatibility::Retain: return "Retain existing";
    case opt::Compatibility::V1_4: return "PDF 1.4";
    case opt::Compatibility::V1_5: return "PDF 1.5";
    case opt::Compatibility::V1_6: return "PDF 1.6";
    case opt::Compatibility::V1_7: return "PDF 1.7";
    case opt::Compatibility::V2_0: return "PDF 2.0";
  }
  return "Retain existing";
}

// The resolution pair of one image class: the target, and the resolution
// above which an image is brought down to it.
void resolution_row(tk::Ui& ui, std::string_view salt, std::string_view box_label, bool& downsample, double& ppi,
                    double& above_ppi, float) {
  // Both numbers share one field description, so the target and the threshold have the same limits
  // and the same unit.
  const weft_ui::drag_number::Field field{1.0, 9.0, 2400.0, 0, " ppi"};
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    widgets::toggle(row, downsample, i18n::t(box_label));
    row.scope([&](tk::Ui& fields) {
      // Read after the toggle has had its chance to change the flag, so the fields follow a click
      // in the same frame. They are greyed, not cleared: the numbers are still there when the box
      // is ticked again.
      fields.set_enabled(downsample);
      fields.horizontal([&](tk::Ui& r) {
        r.style_mut().spacing.item_spacing.x = 6;
        // The salt sets the rows apart. The color, gray and mono rows share one tab, and without
        // it their number fields would have the same ids.
        weft_ui::drag_number::show(r, r.make_id(salt).with("ppi"), ppi, field, {80.0f, 26.0f});
        row_label(r, i18n::t("for images above"));
        weft_ui::drag_number::show(r, r.make_id(salt).with("above"), above_ppi, field, {80.0f, 26.0f});
      });
    });
  });
  // An image is never brought down to a resolution above the one it
  // starts from.
  if (!std::isnan(ppi) && above_ppi < ppi) above_ppi = ppi;
}

// Draws one class of color or gray images and edits its options in place. Whether the quality list
// appears is decided after this frame's compression pick has been stored, so the row already
// matches the new choice.
void image_row(tk::Ui& ui, std::string_view salt, std::string_view english, opt::ImageClassOptions& o, float size) {
  heading(ui, i18n::t(english), 13.0f);
  resolution_row(ui, salt, "Bicubic downsampling to", o.downsample, o.ppi, o.above_ppi, size);
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Id by = row_label(row, i18n::t("Compression"));
    const std::vector<std::string> texts{i18n::t("JPEG"), i18n::t("ZIP"), i18n::t("Retain existing")};
    // The index follows the order of the texts above: 0 JPEG, 1 ZIP, 2 retain. The picks below
    // rely on the same order.
    const std::size_t now = o.compression.is_jpeg() ? 0 : o.compression.is_zip() ? 1 : 2;
    if (auto picked = drop_down(row, std::string(salt) + "-compression", by, 150.0f, texts[now], texts)) {
      // Picking JPEG while it is already set keeps the quality chosen before. Coming from ZIP or
      // retain it starts at 60, the Medium level.
      if (*picked == 0 && !o.compression.is_jpeg()) o.compression = opt::ColorCompression::jpeg(60);
      if (*picked == 1) o.compression = opt::ColorCompression::zip();
      if (*picked == 2) o.compression = opt::ColorCompression::retain();
    }
    if (auto quality = o.compression.quality()) {
      const tk::Id qby = row_label(row, i18n::t("Quality"));
      std::vector<std::string> levels;
      for (const Level& l : kLevels) levels.push_back(i18n::t(l.name));
      const std::string shown = i18n::t(quality_level(*quality));
      // A stored quality may lie between the levels. With 70 the button shows Medium, the nearest
      // name, but no entry is marked; picking Medium then really changes the value to 60.
      const bool on_a_level =
          std::any_of(kLevels.begin(), kLevels.end(), [&](const Level& l) { return l.quality == *quality; });
      if (auto picked = drop_down(row, std::string(salt) + "-quality", qby, 120.0f, shown, levels, on_a_level))
        o.compression = opt::ColorCompression::jpeg(kLevels[*picked].quality);
    }
  });
  ui.add_space(8.0f);
}

// The texts must stand in the order of the MonoCompression enumerators, because the enum value is
// used as the index into them and the picked index is cast back to the enum.
void mono_row(tk::Ui& ui, opt::MonoOptions& o, float size) {
  heading(ui, i18n::t("Monochrome Images"), 13.0f);
  resolution_row(ui, "mono", "Downsample to", o.downsample, o.ppi, o.above_ppi, size);
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Id by = row_label(row, i18n::t("Compression"));
    const std::vector<std::string> texts{i18n::t("CCITT Group 4"), i18n::t("JBIG2 (lossless)"),
                                         i18n::t("Retain existing")};
    // The stored value must be 0, 1 or 2 here, as it indexes the three texts directly.
    if (auto picked = drop_down(row, "mono-compression", by, 170.0f, texts[static_cast<std::size_t>(o.compression)], texts))
      o.compression = static_cast<opt::MonoCompression>(*picked);
  });
  ui.add_space(8.0f);
}

}  // namespace

// Finds the level with the smallest distance. The strict comparison lets the earlier, lower level
// win a tie: 70 is 10 away from both 60 and 80 and reads Medium.
std::string_view quality_level(std::uint8_t quality) {
  const Level* best = &kLevels[0];
  for (const Level& l : kLevels)
    if (std::abs(int(l.quality) - int(quality)) < std::abs(int(best->quality) - int(quality))) best = &l;
  return best->name;
}

// Compares the options with the presets through Preset::of; options that match none read Custom.
// The text is English, and body translates it.
std::string_view preset_label(const opt::OptimizeOptions& options) {
  const auto preset = opt::Preset::of(options);
  if (!preset) return "Custom";
  return *preset == opt::Preset::Standard ? "Standard" : "Mobile";
}

// Treats draft.discard as a set. A kind is added only when its box goes from off to on, which
// means it was absent, so no duplicates arise from here.
void discard_box(tk::Ui& ui, OptimizeDraft& draft, Hidden kind, std::string_view label_text) {
  bool checked = std::find(draft.discard.begin(), draft.discard.end(), kind) != draft.discard.end();
  // The toggle works on a local flag, so the list has to be updated by hand, and only on a change;
  // otherwise a ticked kind would be added again each frame.
  if (!widgets::toggle(ui, checked, i18n::t(label_text)).changed) return;
  if (checked)
    draft.discard.push_back(kind);
  else
    std::erase(draft.discard, kind);
}

// Edits reach the draft as they are made. Cancel only sets a flag in the result and puts nothing
// back, so a caller that wants the old settings has to keep them itself.
BodyResult body(tk::Ui& ui, OptimizeDraft& draft, float size) {
  BodyResult out;
  opt::OptimizeOptions& o = draft.options;
  dialogs::title_row(ui, "", i18n::t("PDF Optimizer"), kTitleSize);
  ui.add_space(6.0f);

  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Id by = row_label(row, i18n::t("Settings"));
    // Custom is not offered here: it can be shown on the button, but with no equal entry nothing
    // in the list is marked. Picking a preset replaces the whole of draft.options, compatibility
    // included, and leaves draft.discard alone.
    const std::vector<std::string> presets{i18n::t("Standard"), i18n::t("Mobile")};
    if (auto picked = drop_down(row, "preset", by, 130.0f, i18n::t(preset_label(o)), presets))
      o = opt::Preset::options(*picked == 0 ? opt::Preset::Standard : opt::Preset::Mobile);
    row.add_space(12.0f);
    const tk::Id cby = row_label(row, i18n::t("Compatibility"));
    // The list is built from the enum values 0 up to V2_0, and a picked index is cast straight
    // back. This needs consecutive enumerators with V2_0 last.
    std::vector<std::string> versions;
    for (int c = 0; c <= static_cast<int>(opt::Compatibility::V2_0); ++c)
      versions.push_back(i18n::t(compatibility_label(static_cast<opt::Compatibility>(c))));
    if (auto picked = drop_down(row, "compatibility", cby, 140.0f, i18n::t(compatibility_label(o.compatibility)), versions))
      o.compatibility = static_cast<opt::Compatibility>(*picked);
  });
  ui.add_space(6.0f);

  // The position of a name is its tab number in the switch below, so the two must be reordered
  // together.
  static constexpr std::array<std::string_view, 4> kTabs{"Images", "Discard Objects", "Discard User Data", "Clean Up"};
  ui.horizontal([&](tk::Ui& row) {
    // A click takes effect before the switch runs, so the new tab's controls are drawn in the same
    // frame.
    for (std::size_t i = 0; i < kTabs.size(); ++i)
      if (widgets::mode_tab(row, i18n::t(kTabs[i]), draft.tab == i).clicked) draft.tab = static_cast<std::uint8_t>(i);
  });
  ui.separator();
  ui.add_space(6.0f);

  switch (draft.tab) {
    case 0:
      widgets::toggle(ui, o.merge_fragments, i18n::t("Merge image fragments"));
      image_row(ui, "color", "Color Images", o.color, size);
      image_row(ui, "gray", "Grayscale Images", o.gray, size);
      mono_row(ui, o.mono, size);
      ui.add_space(8.0f);
      label(ui, i18n::t("Each image is measured where pages draw it; an image is replaced only if the result is smaller."),
            size);
      break;
    case 1:
      // Two kinds of box are mixed on this tab. Those drawn by discard_box record a kind in
      // draft.discard; the plain toggles set flags in the options, and only these flags are
      // touched by a preset.
      discard_box(ui, draft, Hidden::LinksActionsScripts, "Discard all links, actions and JavaScript");
      widgets::toggle(ui, o.discard_alternate_images, i18n::t("Discard alternate images"));
      widgets::toggle(ui, o.discard_thumbnails, i18n::t("Discard embedded page thumbnails"));
      widgets::toggle(ui, o.discard_tags, i18n::t("Discard document tags"));
      widgets::toggle(ui, o.discard_print_settings, i18n::t("Discard embedded print settings"));
      discard_box(ui, draft, Hidden::Bookmarks, "Discard bookmarks");
      discard_box(ui, draft, Hidden::FormFields, "Flatten form fields");
      discard_box(ui, draft, Hidden::HiddenLayers, "Discard hidden layer content");
      break;
    case 2:
      discard_box(ui, draft, Hidden::Comments, "Discard all comments, forms and multimedia");
      discard_box(ui, draft, Hidden::Metadata, "Discard document information and metadata");
      discard_box(ui, draft, Hidden::Attachments, "Discard all object data (file attachments)");
      discard_box(ui, draft, Hidden::PrivateData, "Discard private data of other applications");
      discard_box(ui, draft, Hidden::HiddenText, "Discard hidden text");
      break;
    default: {
      widgets::toggle(ui, o.flate_unencoded, i18n::t("Use Flate to encode streams that are not encoded"));
      widgets::toggle(ui, o.lzw_to_flate, i18n::t("In streams that use LZW encoding, use Flate instead"));
      widgets::toggle(ui, o.remove_invalid_links, i18n::t("Remove invalid links and bookmarks"));
      widgets::toggle(ui, o.remove_unreferenced_dests, i18n::t("Remove unreferenced named destinations"));
      // PDF 1.4 has no object streams: the box shows that, and keeps the
      // stored choice for a later version.
      const bool v14 = o.compatibility == opt::Compatibility::V1_4;
      ui.scope([&](tk::Ui& s) {
        s.set_enabled(!v14);
        bool shown = o.object_streams && !v14;
        // Stored only on a click. Assigning shown on every frame would overwrite the stored choice
        // with false as soon as PDF 1.4 was picked.
        if (widgets::toggle(s, shown, i18n::t("Compress document structure (object streams)")).changed)
          o.object_streams = shown;
      });
      ui.scope([&](tk::Ui& s) {
        // This step has no option behind it, so the box is ticked, greyed and bound to a throwaway
        // local.
        s.set_enabled(false);
        bool always = true;
        widgets::toggle(s, always, i18n::t("Remove unused objects and merge identical ones"));
      });
      break;
    }
  }

  ui.add_space(12.0f);
  ui.horizontal([&](tk::Ui& row) {
    // The audit request goes into the draft, not the result, and nothing here resets it, so
    // whoever acts on it must clear it.
    if (dialogs::pill_button_marked(row, i18n::t("Audit space usage\u2026"), false, false).clicked) draft.audit = true;
    const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"OK", true}, dialogs::RowButton{"Cancel"}};
    // The pressed button comes back as the label given above, so the comparison uses the English
    // text. The conditional picks which of the two flags is set.
    if (auto pressed = dialogs::button_row(row, buttons)) (*pressed == "OK" ? out.confirm : out.cancel) = true;
  });
  return out;
}

}  // namespace quarn_desktop::workflows::optimize_ui
