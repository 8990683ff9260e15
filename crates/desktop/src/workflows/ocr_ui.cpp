/*
 * Holds the text recognition dialog, the choices made in it and the two kinds of run that follow:
 * pages of one document, and a batch of files written to a folder. body edits an OcrDraft, which
 * settings and page_list turn into input for a run and which to_pref and apply_pref save and
 * restore. run_pages and run_batch_files work through their items one at a time, sharing counts
 * and a cancel flag with their viewer under the progress mutex. The summary functions then turn
 * the results into one line for the user. For a batch, duplicate_names and existing_outputs are
 * meant to be asked first, since files are written under their own names.
 */
#include "quarn_desktop/workflows/ocr_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <span>
#include <system_error>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/editing/save.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/framed.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_platform/case_map.hpp"

namespace quarn_desktop::workflows::ocr_ui {

namespace tk = weft_ui::tk;
namespace ocr = quarn_engine::ocr;

namespace {

// The language codes a saved preference may hold. The list in body has the same four in display
// order, so a new language has to be added in both places, and in ocr_language_label if it is to
// show a name rather than its code.
constexpr std::array<std::string_view, 4> kLanguages{"en", "ru", "es", "auto"};

}  // namespace

// ---- The draft ----

void OcrDraft::apply_pref(const nlohmann::json& value) {
  // Each key is taken on its own, and one that is absent or of the wrong type leaves its field as
  // it was. A partly filled or damaged preference therefore changes only what it states properly:
  // {"deskew": true, "denoise": "yes"} sets deskew and leaves denoise alone.
  if (!value.is_object()) return;
  auto text = [&](const char* key) -> const std::string* {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  auto flag = [&](const char* key, bool& field) {
    auto it = value.find(key);
    if (it != value.end() && it->is_boolean()) field = it->get<bool>();
  };
  // An unknown language code is dropped here, so it cannot get into the draft and from there into
  // the settings of a run.
  if (const std::string* s = text("language"))
    if (std::find(kLanguages.begin(), kLanguages.end(), *s) != kLanguages.end()) language = *s;
  if (const std::string* s = text("output_mode")) output_mode = ocr::parse_output_mode(*s);
  flag("auto_rotate", auto_rotate);
  flag("deskew", deskew);
  flag("denoise", denoise);
  flag("binarize", binarize);
  flag("skip_text_files", skip_text_files);
  flag("skip_text_pages", skip_text_pages);
  flag("force_ocr", force_ocr);
  flag("ignore_text_layer", ignore_text_layer);
  // A null or empty folder does not clear one that the draft already holds; in the dialog that is
  // done by the Clear button.
  if (const std::string* s = text("output_folder"); s && !s->empty()) output_folder = *s;
}

// Writes the keys that apply_pref reads, so a key renamed here must be renamed there too. The page
// choice, the dpi and also_recognize are not written and hold for the draft alone.
nlohmann::json OcrDraft::to_pref() const {
  nlohmann::json o = nlohmann::json::object();
  o["language"] = language;
  o["output_mode"] = output_mode == ocr::OutputMode::Editable ? "editable" : "searchable";
  o["auto_rotate"] = auto_rotate;
  o["deskew"] = deskew;
  o["denoise"] = denoise;
  o["binarize"] = binarize;
  o["skip_text_files"] = skip_text_files;
  o["skip_text_pages"] = skip_text_pages;
  o["force_ocr"] = force_ocr;
  o["ignore_text_layer"] = ignore_text_layer;
  o["output_folder"] = output_folder ? nlohmann::json(*output_folder) : nlohmann::json(nullptr);
  return o;
}

ocr::OcrSettings OcrDraft::settings() const {
  ocr::OcrSettings s;
  s.language = language;
  s.dpi = static_cast<float>(dpi);
  // also_recognize wins over the skip option: with both ticked, pages that have text are not
  // skipped. The draft keeps both ticks, so taking also_recognize away brings the skip back.
  s.skip_text_pages = skip_text_pages && !also_recognize;
  s.skip_text_files = skip_text_files;
  s.force_ocr = force_ocr;
  s.auto_rotate = auto_rotate;
  s.deskew = deskew;
  s.denoise = denoise;
  s.binarize = binarize;
  s.output_mode = output_mode;
  // Scans of low resolution are read better from a larger picture.
  s.lift_low_res_scans = true;
  return s;
}

// The draft's page numbers start at 1 and the list's indexes at 0: first_page 2 and last_page 4
// give {1, 2, 3}. A first_page of 0 is raised to 1 so that p - 1 cannot wrap. All is expressed as
// an empty list, which a first_page past last_page gives as well; body orders the two before it
// draws.
std::vector<std::size_t> OcrDraft::page_list(std::size_t current) const {
  switch (pages) {
    case OcrPages::All: return {};
    case OcrPages::Current: return {current};
    case OcrPages::Range: {
      std::vector<std::size_t> out;
      const std::size_t first = std::max<std::uint32_t>(first_page, 1);
      for (std::size_t p = first; p <= last_page; ++p) out.push_back(p - 1);
      return out;
    }
  }
  return {};
}

// A page counts as scanned when one single picture covers at least half of it. A 612 by 792 page
// has an area of 484704, so a 600 by 410 picture (246000) is enough and a 600 by 400 one (240000)
// is not. Areas are not added up: two pictures of 40 percent each give false. A page out of range,
// or one whose pictures cannot be read, also gives false.
bool scanned_for_editing(const quarn_engine::document::Document& doc, std::size_t page) {
  const auto& pages = doc.info().pages;
  if (page >= pages.size()) return false;
  const double area = double(pages[page].size[0]) * double(pages[page].size[1]);
  // Written as a negation so that an area that is not a number is turned away along with zero and
  // negative ones. With an area of 0, a picture of any size would pass the test below.
  if (!(area > 0)) return false;
  const auto images = doc.page_images(page);
  if (!images) return false;
  return std::any_of(images->begin(), images->end(), [&](const auto& im) {
    // The absolute value lets a box with swapped corners count by its size.
    return std::fabs((im.bbox.x1 - im.bbox.x0) * (im.bbox.y1 - im.bbox.y0)) >= 0.5 * area;
  });
}

// A language asked for by name comes first, then the user's preference, and "auto" only passes the
// choice on: preference "ru" with request "auto" gives "ru", while request "es" gives "es"
// whatever the preference. The result is not "auto" in any case.
std::string effective_ocr_language(std::string_view preference, std::string_view requested) {
  if (requested != "auto") return std::string(requested);
  if (preference != "auto") return std::string(preference);
  // Nothing names a language: the recogniser's own reader, as a batch run
  // hands it "auto". It reads Latin letters; Russian and Spanish need their
  // word readers, which the user names by choosing the language.
  return "en";
}

// A code without a name is returned unchanged, "auto" included, which is why language_face deals
// with "auto" before it calls this.
std::string ocr_language_label(std::string_view code) {
  if (code == "en") return i18n::t("English");
  if (code == "ru") return i18n::t("Russian");
  if (code == "es") return i18n::t("Spanish");
  return std::string(code);
}

// ---- The dialog ----

namespace {

void section(tk::Ui& ui, std::string_view salt, std::string_view title, const std::function<void(tk::Ui&)>& add) {
  const dialogs::Tokens t = dialogs::Tokens::get(ui.ctx());
  dialogs::wrapped_text(ui, title, dialogs::family_font(ui.ctx(), "semibold", 13.0f), t.text);
  ui.add_space(4.0f);
  widgets::framed(ui, ui.make_id(salt), t.panel_fill, 10.0f, [&](tk::Ui& group) {
    group.style_mut().spacing.item_spacing.y = 6;
    add(group);
  });
  // The gap below belongs to the section, so body adds none between one section and the next.
  ui.add_space(8.0f);
}

void row(tk::Ui& ui, const std::function<void(tk::Ui&)>& add) {
  ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 6;
    add(r);
  });
}

// The returned id lets drop_down name this label as its own for assistive tools.
tk::Id label_cell(tk::Ui& r, std::string_view text) {
  return dialogs::grid_label(r, text, {150.0f, 28.0f}, dialogs::Tokens::get(r.ctx()).text);
}

// A drop-down list of `texts` showing `shown`; the entry picked this frame.
std::optional<std::size_t> drop_down(tk::Ui& ui, std::string_view salt, tk::Id by, const std::string& shown,
                                     const std::vector<std::string>& texts,
                                     const std::vector<std::string>& tips = {}) {
  std::optional<std::size_t> picked;
  const tk::Id id = ui.make_id(salt);
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(220.0f).selected_text(shown),
                                  [&](tk::Ui& list) {
                                    for (std::size_t i = 0; i < texts.size(); ++i) {
                                      // The current entry is found by its text, not by its index,
                                      // so the texts have to differ from one another. If shown is
                                      // not in the list, such as 200 dpi beside 600, 300, 150 and
                                      // 72, it still appears on the closed box but no entry is
                                      // marked.
                                      auto r = list.selectable(texts[i] == shown, texts[i]);
                                      // tips may be shorter than texts, or left out; entries past
                                      // its end get no hover text.
                                      if (i < tips.size()) widgets::hover_text(list, r, tips[i]);
                                      if (r.clicked) picked = i;
                                    }
                                  });
  ui.ctx().access().node(out.response.id).labelled_by = by;
  return picked;
}

void check(tk::Ui& ui, bool& value, const std::string& label, const std::string& tip = {}) {
  auto r = widgets::toggle(ui, value, label);
  if (!tip.empty()) widgets::hover_text(ui, r, tip);
}

std::string language_face(std::string_view code) {
  return code == "auto" ? i18n::t("Auto") : ocr_language_label(code);
}

std::string dpi_text(std::uint32_t dpi) {
  return i18n::fmt(i18n::t("{n} dpi"), {{"n", std::to_string(dpi)}});
}

}  // namespace

// Draws the two page number fields and returns their ids, which take_typed_range needs later. Both
// dialogs of this folder use it, and the salt keeps their fields apart: "ocr" gives "ocr-from" and
// "ocr-to". Each number is held within 1..most, but the two are not put in order here; the dialogs
// do that at the top of their next frame. most must be at least 1, as std::clamp requires its
// upper limit not to lie below the lower one.
RangeFieldIds range_fields(tk::Ui& row, std::string_view salt, std::uint32_t& from, std::uint32_t& to,
                           std::uint32_t most, bool enabled) {
  RangeFieldIds ids;
  row.scope([&](tk::Ui& fields) {
    fields.set_enabled(enabled);
    fields.horizontal([&](tk::Ui& f) {
      f.style_mut().spacing.item_spacing.x = 6;
      const weft_ui::drag_number::Field field{1.0, 1.0, double(most), 0, ""};
      double first = from, last = to;
      ids.from = f.make_id(std::string(salt) + "-from");
      ids.to = f.make_id(std::string(salt) + "-to");
      weft_ui::drag_number::show(f, ids.from, first, field, {64.0f, 26.0f});
      dialogs::grid_label(f, i18n::t("to"), {20.0f, 26.0f}, dialogs::Tokens::get(f.ctx()).text);
      weft_ui::drag_number::show(f, ids.to, last, field, {64.0f, 26.0f});
      // The fields edit doubles, so the value is brought into range before the cast; converting a
      // double that does not fit the integer type is undefined.
      from = static_cast<std::uint32_t>(std::clamp(first, 1.0, double(most)));
      to = static_cast<std::uint32_t>(std::clamp(last, 1.0, double(most)));
    });
  });
  return ids;
}

// Takes over numbers typed into the fields that range_fields drew, found by their ids alone,
// without a Ui. Step, limits and clamping repeat those of range_fields and must stay equal to
// them, or the same typing would give different pages depending on which function reads it.
void take_typed_range(tk::Context& ctx, const RangeFieldIds& ids, std::uint32_t& from, std::uint32_t& to,
                      std::uint32_t most) {
  const weft_ui::drag_number::Field field{1.0, 1.0, double(most), 0, ""};
  double first = from, last = to;
  weft_ui::drag_number::take_typed(ctx, ids.from, first, field);
  weft_ui::drag_number::take_typed(ctx, ids.to, last, field);
  from = static_cast<std::uint32_t>(std::clamp(first, 1.0, double(most)));
  to = static_cast<std::uint32_t>(std::clamp(last, 1.0, double(most)));
}

BodyResult body(tk::Ui& ui, OcrDraft& d, std::size_t page_count, bool models_found) {
  BodyResult out;
  const std::uint32_t most = static_cast<std::uint32_t>(std::clamp<std::size_t>(page_count, 1, UINT32_MAX));
  // The draft may come from a longer document, so it is fitted to this one before anything is
  // drawn. last_page goes first because it is the limit for first_page: with 5 pages, 7 to 9
  // becomes last 5 and then first 5. A page_count of 0 is treated as 1.
  d.last_page = std::clamp<std::uint32_t>(d.last_page, 1, most);
  d.first_page = std::clamp<std::uint32_t>(d.first_page, 1, d.last_page);

  dialogs::title_row(ui, "", i18n::t("Recognize Text"), 18.0f);
  ui.add_space(8.0f);

  section(ui, "ocr-pages", i18n::t("Pages"), [&](tk::Ui& g) {
    widgets::radio_value(g, d.pages, OcrPages::All, i18n::t("All pages"));
    widgets::radio_value(g, d.pages, OcrPages::Current, i18n::t("Current page"));
    row(g, [&](tk::Ui& r) {
      widgets::radio_value(r, d.pages, OcrPages::Range, i18n::t("From"));
      range_fields(r, "ocr", d.first_page, d.last_page, most, d.pages == OcrPages::Range);
    });
  });

  section(ui, "ocr-settings", i18n::t("Settings"), [&](tk::Ui& g) {
    row(g, [&](tk::Ui& r) {
      const tk::Id by = label_cell(r, i18n::t("Document language"));
      const std::array<std::string_view, 4> codes{"auto", "en", "ru", "es"};
      std::vector<std::string> texts;
      for (auto c : codes) texts.push_back(language_face(c));
      // drop_down answers with an index into texts, which was filled from codes in the same order,
      // so the same index finds the code.
      if (auto picked = drop_down(r, "ocr-language", by, language_face(d.language), texts))
        d.language = std::string(codes[*picked]);
    });
    row(g, [&](tk::Ui& r) {
      const tk::Id by = label_cell(r, i18n::t("Output"));
      const std::vector<std::string> texts{i18n::t("Searchable Image (Exact)"), i18n::t("Editable text")};
      const std::vector<std::string> tips{i18n::t("Adds invisible text over each word; the page image is not changed"),
                                          i18n::t("Writes a new document of visible text; the scan is not changed")};
      const bool editable = d.output_mode == ocr::OutputMode::Editable;
      // Index 0 stands for searchable and 1 for editable in the texts, the tips and both
      // conditions here; reordering the entries means changing all of them.
      if (auto picked = drop_down(r, "ocr-output", by, texts[editable ? 1 : 0], texts, tips))
        d.output_mode = *picked == 1 ? ocr::OutputMode::Editable : ocr::OutputMode::Searchable;
    });
    row(g, [&](tk::Ui& r) {
      const tk::Id by = label_cell(r, i18n::t("Downsample to"));
      const std::array<std::uint32_t, 4> dpis{600, 300, 150, 72};
      std::vector<std::string> texts;
      for (auto v : dpis) texts.push_back(dpi_text(v));
      if (auto picked = drop_down(r, "ocr-dpi", by, dpi_text(d.dpi), texts)) d.dpi = dpis[*picked];
    });
    check(g, d.also_recognize, i18n::t("Also recognize pages that already have text"),
          i18n::t("Pictures on those pages are recognized too; words already in the page's text are not added "
                  "again"));
    check(g, d.auto_rotate, i18n::t("Straighten pages scanned sideways or upside down"));
    check(g, d.deskew, i18n::t("Straighten skewed text lines"));
    check(g, d.denoise, i18n::t("Remove scan speckle"));
    check(g, d.binarize, i18n::t("Black and white (binarize)"));
  });

  section(ui, "ocr-skip", i18n::t("Skip"), [&](tk::Ui& g) {
    check(g, d.skip_text_pages, i18n::t("Skip pages that already have text"),
          i18n::t("Pages with renderable text are left alone and reported as skipped"));
    check(g, d.skip_text_files, i18n::t("Skip files that already have text"),
          i18n::t("In multiple files: a file with any text is its own skipped bucket, and nothing is written for it"));
    check(g, d.force_ocr, i18n::t("Force OCR (override skip options)"),
          i18n::t("Reads pages and files even where the skip options would leave them alone"));
  });

  section(ui, "ocr-folder", i18n::t("Output folder"), [&](tk::Ui& g) {
    const auto colour = dialogs::Tokens::get(g.ctx()).text;
    const auto font = dialogs::family_font(g.ctx(), "proportional", 13.0f);
    if (!d.output_folder) {
      auto r = dialogs::wrapped_text(g, i18n::t("Automatic"), font, colour);
      widgets::hover_text(g, r, i18n::t("A folder is asked for when a multiple-file run starts"));
      // Leaves only this section's callback; the buttons below are still drawn.
      return;
    }
    row(g, [&](tk::Ui& r) {
      auto shown = dialogs::wrapped_text(r, *d.output_folder, font, colour, true);
      widgets::hover_text(r, shown, i18n::t("The searchable copies are written here under the source names"));
      // Clearing comes last in the row because the text above it reads the folder through the
      // optional.
      if (r.button(i18n::t("Clear")).clicked) d.output_folder.reset();
    });
  });

  if (!models_found) {
    dialogs::wrapped_text(ui,
                          i18n::t("Text recognition isn't installed: its model files are missing. Reinstall QUARN, "
                                  "or set QUARN_MODELS to the folder that holds them."),
                          dialogs::family_font(ui.ctx(), "proportional", 13.0f), dialogs::kWarningRed);
    ui.add_space(6.0f);
  }
  ui.add_space(6.0f);
  // Without model files the dialog can still be opened and its settings changed, but the recognize
  // button is tied to models_found. Its name is compared below, where whatever is not "Cancel"
  // means recognize.
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Recognize text", true, models_found},
                                                  dialogs::RowButton{"Cancel"}};
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Cancel" ? out.cancel : out.recognize) = true;
  return out;
}

// ---- The page run ----

std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> worker_recognizer(
    std::shared_ptr<const quarn_ocr::Recognizer> scripted) {
  // A recogniser handed in is used as it is; the engine's own is asked for only if there is none,
  // and the reason it could not be had then comes back as the error string.
  if (scripted) return scripted;
  return ocr::lumo_recognizer();
}

std::vector<OcrPage> run_pages(const ocr::OcrJob& job, const quarn_ocr::Recognizer& recognizer,
                               PageProgress& progress) {
  const std::size_t n = job.pages.size();
  // Publishes the count and reads the cancel flag under one lock, which is released on return. No
  // lock is held while a page is being recognised, so the viewer can read the counts and ask for a
  // cancel meanwhile.
  auto step = [&](std::size_t done) {
    std::lock_guard lock(progress.mutex);
    progress.done = done;
    progress.total = n;
    return !progress.cancel;
  };
  std::vector<OcrPage> out;
  // One page at a time through the engine's own pipeline, so that progress
  // and a cancel are seen between pages.
  ocr::OcrJob single = job;
  // The check comes before each page, so a cancel takes effect once the current page is finished,
  // and the pages read so far are still returned. stopped means that at least one page was left
  // out: a cancel during the last page does not set it.
  for (std::size_t i = 0; i < n; ++i) {
    if (!step(i)) {
      std::lock_guard lock(progress.mutex);
      progress.stopped = true;
      break;
    }
    // Only the page list changes from turn to turn; the rest of the job is copied once, so each
    // page is read with the same settings.
    single.pages = {job.pages[i]};
    for (auto& page : single.run(recognizer)) out.push_back(std::move(page));
  }
  // Reports done equal to total after a cancel too, so a viewer has to look at stopped to tell a
  // full run from a shortened one.
  step(n);
  return out;
}

// Builds one line from clauses joined by "; ". Pages without an error count as read: of four
// pages, one passed over for its text and one failed, the line says "on 2 pages" and names the
// other two in clauses of their own. The word count comes from the caller and is not worked out
// from the pages.
std::string run_summary(const std::vector<OcrPage>& pages, std::size_t words, std::string_view language,
                        bool automatic) {
  std::size_t read = 0;
  for (const auto& p : pages)
    if (!p.error) ++read;
  const std::string w = words == 1
                            ? i18n::t("Recognized 1 word")
                            : i18n::fmt(i18n::t("Recognized {n} words"), {{"n", std::to_string(words)}});
  const std::string p =
      read == 1 ? i18n::t("1 page") : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(read)}});
  std::string out = i18n::fmt(automatic ? i18n::t("Page recognized automatically: {words} on {pages}")
                                        : i18n::t("{words} on {pages}"),
                              {{"words", w}, {"pages", p}});
  out += i18n::fmt(i18n::t("; OCR language: {language}"), {{"language", ocr_language_label(language)}});
  // Only a page passed over for its text had text; any other reason is
  // said as it is, once for every page it stopped.
  std::size_t had_text = 0;
  // A vector searched in order, rather than a map, keeps the reasons in the order in which they
  // first came up: A, B, A becomes A twice, then B once.
  std::vector<std::pair<std::string, std::size_t>> failures;
  for (const auto& page : pages) {
    if (!page.error) continue;
    if (*page.error == ocr::kPageHasText) {
      ++had_text;
      continue;
    }
    auto it = std::find_if(failures.begin(), failures.end(), [&](const auto& f) { return f.first == *page.error; });
    if (it == failures.end()) failures.emplace_back(*page.error, 1);
    else ++it->second;
  }
  if (had_text > 0)
    out += had_text == 1
               ? i18n::t("; 1 page already had text")
               : i18n::fmt(i18n::t("; {n} pages already had text"), {{"n", std::to_string(had_text)}});
  for (const auto& [reason, count] : failures)
    out += count == 1 ? i18n::fmt(i18n::t("; 1 page could not be recognized: {reason}"), {{"reason", reason}})
                      : i18n::fmt(i18n::t("; {n} pages could not be recognized: {reason}"),
                                  {{"n", std::to_string(count)}, {"reason", reason}});
  for (const auto& page : pages)
    for (const auto& note : page.notes) out += "; " + note;
  out += "; " + i18n::t("the text is an invisible searchable layer: select or search it");
  return out;
}

namespace {

// Turns a count of finished items into the number of the current one: 0 of 4 reads 1 of 4, and 4
// of 4 stays at 4 rather than 5. A total of 0 reads 1 of 1.
std::string counted(std::string_view templ, std::size_t done, std::size_t total) {
  const std::size_t t = std::max<std::size_t>(total, 1);
  const std::size_t d = std::min(done + 1, t);
  return i18n::fmt(templ, {{"d", std::to_string(d)}, {"t", std::to_string(t)}});
}

}  // namespace

std::string page_progress_text(std::size_t done, std::size_t total) {
  return counted(i18n::t("Recognizing text\u2026 page {d} of {t}"), done, total);
}

std::string file_progress_text(std::size_t done, std::size_t total) {
  return counted(i18n::t("Recognizing text\u2026 file {d} of {t}"), done, total);
}

// ---- The batch ----

std::vector<std::string> duplicate_names(const std::vector<BatchFile>& files) {
  // Names are compared in lower case, since a file system that ignores case would give "a.pdf" and
  // "A.pdf" the same output file. seen finds the repeats and listed lets each be reported once:
  // "a.pdf", "A.pdf", "A.PDF" gives just "A.pdf", in the spelling of the first repeat.
  std::set<std::string> seen, listed;
  std::vector<std::string> out;
  for (const auto& f : files) {
    const std::string key = quarn_platform::utf8::lower(f.name);
    if (!seen.insert(key).second && listed.insert(key).second) out.push_back(f.name);
  }
  return out;
}

std::vector<std::filesystem::path> existing_outputs(const std::filesystem::path& folder,
                                                    const std::vector<BatchFile>& files) {
  std::vector<std::filesystem::path> out;
  for (const auto& f : files) {
    // Five names are enough to show the user, so a result of five means five or more.
    if (out.size() == 5) break;
    std::error_code ec;
    const auto target = folder / f.name;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name. The error code form keeps a failed lookup from throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) out.push_back(target);
  }
  return out;
}

// The first clause appears even when nothing was written, and the others only when they have
// something to say. Two files written with 40 words, two with text and three not run give
// "Recognized 40 words in 2 files; 2 files already had text; cancelled", followed by the three.
std::string batch_summary(const BatchTally& t) {
  const std::string words = std::to_string(t.words);
  std::string out = t.written == 1 ? i18n::fmt(i18n::t("Recognized {w} words in 1 file"), {{"w", words}})
                                   : i18n::fmt(i18n::t("Recognized {w} words in {n} files"),
                                               {{"w", words}, {"n", std::to_string(t.written)}});
  if (t.had_text > 0)
    out += i18n::fmt(i18n::t("; {n} files already had text"), {{"n", std::to_string(t.had_text)}});
  if (!t.failures.empty()) {
    std::string list;
    for (const auto& f : t.failures) list += (list.empty() ? "" : "; ") + f;
    out += i18n::fmt(i18n::t("; failed: {list}"), {{"list", list}});
  }
  // not_run is set only by a cancel, so its presence, not its value, decides whether the line
  // speaks of one.
  if (t.not_run)
    out +=
        i18n::fmt(i18n::t("; cancelled \u2014 {n} files were not run"), {{"n", std::to_string(*t.not_run)}});
  for (const auto& note : t.notes) out += "; " + note;
  return out;
}

// Takes the files in order, and each ends up in one place of the tally: written, had text, failed
// or not run. A failure is noted under the file's name and the loop goes on, so one bad file does
// not cost the others.
std::string run_batch_files(const std::filesystem::path& folder, const std::vector<BatchFile>& files,
                            const ocr::OcrSettings& settings, const quarn_ocr::Recognizer& recognizer,
                            BatchProgress& progress) {
  BatchTally tally;
  for (std::size_t i = 0; i < files.size(); ++i) {
    {
      std::lock_guard lock(progress.mutex);
      if (progress.cancel) {
        // The file at i has not been started, so it counts as not run: with 5 files and a cancel
        // seen at i = 2, that makes 3. Files already written stay in the folder.
        tally.not_run = files.size() - i;
        break;
      }
      progress.done = i;
    }
    const BatchFile& file = files[i];
    auto result = ocr::recognize_file(file.name, file.bytes, settings, recognizer);
    if (!result) {
      tally.failures.push_back(file.name + ": " + result.error());
      continue;
    }
    if (result->skipped) {
      ++tally.had_text;
      continue;
    }
    std::span<const std::uint8_t> bytes;
    if (result->bytes) bytes = *result->bytes;
    // The names were checked free before the batch began; a file that has
    // appeared there since is replaced whole, never half-written over.
    auto wrote = editing::save::write_atomically(folder / file.name, bytes);
    if (!wrote) {
      tally.failures.push_back(file.name + ": " + wrote.error().message());
      continue;
    }
    // Counted only after the write has succeeded, so the words in the summary belong to files that
    // are really in the folder.
    ++tally.written;
    tally.words += result->words();
    if (auto low = ocr::low_confidence_pages(result->pages, settings.confidence_threshold)) {
      std::string pages;
      for (std::size_t p : low->pages) pages += (pages.empty() ? "" : ", ") + std::to_string(p);
      tally.notes.push_back(
          i18n::fmt(i18n::t("{name}: {n} low-confidence word(s) on pages {pages}"),
                    {{"name", file.name}, {"n", std::to_string(low->count)}, {"pages", pages}}));
    }
  }
  std::string summary = batch_summary(tally);
  // result and done are set under one lock, so a viewer sees the finished count together with the
  // text. total is only read here, so the caller has to fill it in before the run. After a cancel
  // done still jumps to total, and the summary tells what was left out.
  std::lock_guard lock(progress.mutex);
  progress.result = summary;
  progress.done = progress.total;
  return summary;
}

}  // namespace quarn_desktop::workflows::ocr_ui
