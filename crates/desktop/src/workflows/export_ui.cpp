/*
 * Draws the export dialog and carries out the export, for page images, plain text or the images
 * inside the pages. The dialog half is redrawn from the settings it is handed and writes each
 * choice straight back into them, reporting only which button was pressed. The running half works
 * from a separate request, picks the routine for its kind and writes files into one folder.
 * Success and failure both come back as a message to show, and files written before a stop stay in
 * the folder.
 */
#include "quarn_desktop/workflows/export_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/editing/save.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/slider.hpp"

namespace quarn_desktop::workflows::export_ui {

namespace tk = weft_ui::tk;
namespace ex = quarn_engine::exports;

namespace {

// The shortest decimal text of a number: 150, 72.5.
std::string shortest(double value) {
  // The bound keeps the cast within range of long long; infinity and NaN fail the test and are
  // formatted as doubles.
  if (std::floor(value) == value && std::abs(value) < 1e15) return fmt::format("{}", static_cast<long long>(value));
  return fmt::format("{}", value);
}

std::string format_name(ImageFormat f) {
  // These names also mark the current entry in the format list, so they must match its texts
  // exactly.
  switch (f) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Tiff: return "TIFF";
  }
  return "PNG";
}

tk::Response text_line(tk::Ui& ui, std::string_view text, float size) {
  return dialogs::wrapped_text(ui, text, dialogs::family_font(ui.ctx(), "proportional", size),
                               dialogs::Tokens::get(ui.ctx()).text);
}

// The label of a row's control, as wide as the widest of the dialog's row
// labels so that the controls line up, centred on the row's height.
tk::Id row_label(tk::Ui& row, std::string_view text) {
  // Text up to 78 wide gets the common 80, so short labels line up; a longer one widens only its
  // own row.
  const float width = widgets::text_width(row.ctx(), text, dialogs::family_font(row.ctx(), "proportional", 13.0f));
  return dialogs::grid_label(row, text, {std::max(width + 2.0f, 80.0f), 30.0f}, dialogs::Tokens::get(row.ctx()).text);
}

// Gives the index clicked during this call, otherwise none. The current entry is found by
// comparing texts, so a value outside the list, such as 200 dpi, shows in the closed box while no
// entry is marked.
std::optional<std::size_t> drop_down(tk::Ui& ui, std::string_view salt, tk::Id by, const std::string& shown,
                                     const std::vector<std::string>& texts) {
  std::optional<std::size_t> picked;
  const tk::Id id = ui.make_id(salt);
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(160.0f).selected_text(shown),
                                  [&](tk::Ui& list) {
                                    for (std::size_t i = 0; i < texts.size(); ++i)
                                      if (list.selectable(texts[i] == shown, texts[i]).clicked) picked = i;
                                  });
  // Ties the control to its visible label for assistive technology, since the combo itself is
  // given no name.
  ui.ctx().access().node(out.response.id).labelled_by = by;
  return picked;
}

void row(tk::Ui& ui, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 6;
    add(r);
  });
}

}  // namespace

std::string dpi_label(double dpi) {
  return i18n::fmt(i18n::t("{dpi} pixels/inch"), {{"dpi", shortest(dpi)}});
}

std::string min_size_label(std::uint32_t pixels) {
  if (pixels == 0) return i18n::t("No limit");
  return i18n::trn(i18n::current(), pixels, "{n} pixel", "{n} pixels");
}

void choose_format(ExportSettings& s, ImageFormat chosen) {
  // A quality set for JPEG lasts only while JPEG stays chosen; PNG and TIFF
  // leave the byte alone.
  if (chosen == ImageFormat::Jpeg && s.format != ImageFormat::Jpeg) s.quality = 85;
  // Set last, because the test above needs the previous format: choosing JPEG again keeps a
  // quality already moved to, say, 60.
  s.format = chosen;
}

// Strips repeated endings, lower case first: "a.PDF.pdf" becomes "a.PDF", then "a". Other
// spellings such as ".Pdf" stay, and a name that is only ".pdf" gives an empty stem.
std::string export_stem(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name);
}

// Changes reach the settings at once, so pressing Cancel restores nothing by itself; both result
// flags stay unset until a button is pressed.
BodyResult body(tk::Ui& ui, ExportSettings& s, std::size_t page_count, ExportKind kind, float size) {
  BodyResult out;
  static constexpr std::array<std::string_view, 3> kTitles{"Export to Image", "Export to Text", "Export All Images"};
  // The kind is used as an index, so the titles must keep the order of the ExportKind values.
  dialogs::title_row(ui, "", i18n::t(kTitles[static_cast<std::size_t>(kind)]), 18.0f);
  ui.add_space(8.0f);
  std::string note;
  switch (kind) {
    case ExportKind::Image: {
      static constexpr std::array<double, 5> kDpis{72, 96, 150, 300, 600};
      row(ui, [&](tk::Ui& r) {
        const tk::Id by = row_label(r, i18n::t("Resolution"));
        std::vector<std::string> texts;
        for (double d : kDpis) texts.push_back(dpi_label(d));
        if (auto picked = drop_down(r, "export-dpi", by, dpi_label(s.dpi), texts)) s.dpi = kDpis[*picked];
      });
      row(ui, [&](tk::Ui& r) {
        const tk::Id by = row_label(r, i18n::t("Format"));
        // The picked index is cast to ImageFormat, so the order here must follow that enum.
        const std::vector<std::string> texts{"PNG", "JPEG", "TIFF"};
        if (auto picked = drop_down(r, "export-format", by, format_name(s.format), texts)) {
          choose_format(s, static_cast<ImageFormat>(*picked));
        }
        // Tested after the drop-down has stored its choice, so the quality row appears or goes in
        // the same pass.
        if (s.format == ImageFormat::Jpeg) {
          const std::string name = i18n::t("Quality");
          row_label(r, name);
          // Whole steps from 10 to 100, the value shown beside the track.
          float q = s.quality;
          widgets::slider(r, r.make_id("export-quality"), q, 10.0f, 100.0f, 160.0f, name);
          // Clamping first guarantees the rounded value fits the byte: 72.6 is stored as 73, and a
          // stored 5 becomes 10 once this row is drawn.
          s.quality = static_cast<std::uint8_t>(std::lround(std::clamp(q, 10.0f, 100.0f)));
          widgets::text_line(r, fmt::format("{}", s.quality), 13.0f, r.visuals().text_color());
        }
      });
      note = i18n::fmt(i18n::t("One {f} file per page, named after the document."),
                       {{"f", format_name(s.format)}});
      break;
    }
    case ExportKind::Text:
      note = i18n::t("Plain text in reading order; pages are separated by form feeds.");
      break;
    case ExportKind::AllImages: {
      static constexpr std::array<std::uint32_t, 6> kSizes{0, 16, 32, 64, 128, 256};
      row(ui, [&](tk::Ui& r) {
        const tk::Id by = row_label(r, i18n::t("Exclude images smaller than"));
        std::vector<std::string> texts;
        for (auto n : kSizes) texts.push_back(min_size_label(n));
        if (auto picked = drop_down(r, "export-min", by, min_size_label(s.min_size), texts)) s.min_size = kSizes[*picked];
      });
      note = i18n::t("Each image once, named after the document and page. JPEG images are saved unchanged; others as PNG.");
      break;
    }
  }
  text_line(ui, note, size);
  ui.add_space(6.0f);
  dialogs::wrapped_text(ui, i18n::t("Pages"), dialogs::family_font(ui.ctx(), "semibold", 12.5f),
                        dialogs::Tokens::get(ui.ctx()).text);
  s.range.ui(ui, page_count);
  ui.add_space(12.0f);
  // Read after the range field has run, so this pass's typing counts; a range yielding no pages is
  // passed on to the Export button.
  const bool any = !s.range.pages(page_count).empty();
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Export", true, any}, dialogs::RowButton{"Cancel"}};
  // Compares the untranslated label, so it must stay the same as the one in the button list; any
  // other press counts as Cancel.
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Export" ? out.export_ : out.cancel) = true;
  return out;
}

// ---- The run ----

namespace {

std::string stopped(std::string_view error) {
  return i18n::fmt(i18n::t("Export stopped: {e}"), {{"e", std::string(error)}});
}

std::string images_done(std::size_t n) {
  return n == 1 ? i18n::t("Exported 1 image")
                : i18n::fmt(i18n::t("Exported {n} images"), {{"n", std::to_string(n)}});
}

// Only a view: the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An export writes its files under their own names: a file of the same name
// from an earlier export is replaced, and one that may not be written (a
// read-only file) stops the export with the file's name and the refusal.
std::expected<void, std::string> write_file(const std::filesystem::path& folder, const std::string& name,
                                            std::span<const std::uint8_t> bytes) {
  if (auto done = editing::save::write_atomically(folder / name, bytes); !done)
    return std::unexpected(name + ": " + done.error().message());
  return {};
}

std::string run_images(const ExportRequest& r, const std::filesystem::path& folder, const Progress& progress) {
  const std::uint64_t total = r.pages.size();
  const ex::Exporter exporter = ex::Exporter::from_source(r.source);
  std::uint64_t written = 0;
  auto write = [&](std::size_t page, const ex::Bytes& bytes) -> std::expected<void, std::string> {
    // Page indexes start at 0 and file names at 1, so index 0 of "report" as PNG gives
    // "report_page_1.png" if that is the format's extension.
    const std::string name =
        fmt::format("{}_page_{}.{}", r.stem, page + 1, ex::extension_of(r.format));
    if (auto done = write_file(folder, name, bytes); !done) return done;
    // Counted only once the file is written. The counter has no lock, so this callback relies on
    // being called for one page at a time.
    progress(++written, total);
    return {};
  };
  auto drawn = exporter.images_on(r.pages, r.dpi, r.format, r.quality, exporter.image_workers(r.pages, r.dpi), write);
  if (!drawn) return stopped(drawn.error());
  std::string message = images_done(total);
  // Pages too large for the resolution asked for were drawn smaller.
  const double held = std::clamp(r.dpi, 18.0, 1200.0);
  std::size_t reduced = 0;
  double lowest = held;
  for (std::size_t page : r.pages) {
    // An index past the document's end counts as not reduced, and the exporter is not asked about
    // it.
    const double used = page < r.page_count ? exporter.dpi_used(page, r.dpi) : held;
    // Half a dot of tolerance ignores rounding: with 600 asked, 599.7 passes, while 412.7 counts
    // and is reported as 412.
    if (used < held - 0.5) {
      ++reduced;
      lowest = std::min(lowest, used);
    }
  }
  if (reduced > 0)
    message += i18n::fmt(i18n::t(" ({n} at {dpi} dpi, the largest size they can be drawn at)"),
                         {{"n", std::to_string(reduced)}, {"dpi", shortest(std::floor(lowest))}});
  return message;
}

std::string run_text(const ExportRequest& r, const std::filesystem::path& folder) {
  if (!r.source.bytes) return stopped(r.source.failure);
  // The document's page text, as the text tools and the copy read it.
  auto out = ex::Exporter::from_source(r.source).text_of(r.pages);
  // The whole text is gathered before anything is written, so a failure here leaves an earlier
  // export's file untouched.
  if (!out) return stopped(out.error());
  if (auto done = write_file(folder, r.stem + ".txt", bytes_of(*out)); !done) return stopped(done.error());
  return r.pages.size() == 1
             ? i18n::t("Exported the text of 1 page")
             : i18n::fmt(i18n::t("Exported the text of {n} pages"), {{"n", std::to_string(r.pages.size())}});
}

std::string run_all_images(const ExportRequest& r, const std::filesystem::path& folder) {
  auto found = ex::extract_images(r.source, r.pages, r.min_size);
  if (!found) return stopped(found.error());
  std::size_t n = 0;
  for (const auto& image : found->images) {
    // The counter rises only after a successful write, so it serves both as the running number in
    // names and as the total reported.
    const std::string name = ex::image_file_name(r.stem, image, n + 1, r.page_count);
    if (auto done = write_file(folder, name, image.bytes); !done) return stopped(done.error());
    ++n;
  }
  std::string message = images_done(n);
  // Images that could not be extracted do not stop the others; the message gives their number and
  // only the first one's reason.
  if (!found->failed.empty())
    message +=
        i18n::fmt(i18n::t(" ({s} not exported: {first})"),
                  {{"s", std::to_string(found->failed.size())}, {"first", found->failed.front().message}});
  return message;
}

}  // namespace

std::string run(const ExportRequest& request, const std::filesystem::path& folder, const Progress& progress) {
  // Reports the total before any work starts; the text and embedded image exports send no further
  // progress.
  progress(0, request.pages.size());
  switch (request.kind) {
    case ExportKind::Image: return run_images(request, folder, progress);
    case ExportKind::Text: return run_text(request, folder);
    case ExportKind::AllImages: return run_all_images(request, folder);
  }
  return stopped("unknown export kind");
}

}  // namespace quarn_desktop::workflows::export_ui
