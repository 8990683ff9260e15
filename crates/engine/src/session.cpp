#include "quarn_engine/session.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "inspection.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_engine/xfa.hpp"
#include "refresh.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_xfa/data/passwords.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/script/render.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

using quarn_render::raster::pool::RenderPool;

// ---- Documents ----

const document::Document* Session::get(DocId id) const {
  for (const auto& d : documents) {
    if (d.id_ == id) return &d;
  }
  return nullptr;
}

document::Document* Session::get_mut(DocId id) {
  for (auto& d : documents) {
    if (d.id_ == id) return &d;
  }
  return nullptr;
}

void Session::close(DocId id) {
  std::erase_if(documents, [&](const document::Document& d) { return d.id_ == id; });
}

DocId Session::commit_open(open::PreparedDocument prepared) {
  ++last_id;
  prepared.document.id_ = DocId{last_id};
  documents.push_back(std::move(prepared.document));
  return DocId{last_id};
}

doc_state::Now Session::now() const {
  if (clock) return doc_state::Now{clock(), true};
  return doc_state::system_now();
}

std::optional<std::string> Session::now_date() const {
  auto n = now();
  if (!n.valid) return std::nullopt;
  return quarn_cos::writer::pdf_date(n.seconds);
}

open::OpenContext Session::open_context() const {
  open::OpenContext context;
  if (clock) {
    auto v = clock();
    context.has_time = true;
    context.now_secs = static_cast<std::uint64_t>(v < 0 ? -v : v);
  } else {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    context.has_time = since.count() >= 0;
    context.now_secs = static_cast<std::uint64_t>(secs < 0 ? -secs : secs);
  }
  context.script_time_scale = script_time_scale.value_or(1);
  context.scripts_off = scripts_off;
  return context;
}

// ---- Opening ----

namespace {

using Parsed = std::variant<quarn_cos::document::Document, quarn_cos::CosError, std::string>;

SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// A changed document written as an update and read again, so the summary,
// the bytes and the object layer agree: the new three, or why not.
struct Reopened {
  quarn_render::inspect::DocInfo info;
  SharedBytes bytes;
  quarn_cos::document::Document doc;
};

// The bytes written here become the document's baseline, which a save of
// the unchanged document writes as they stand: like any written copy they
// hold no password value. The reread copy takes the values back, so the
// open form keeps them: the fields' as the forms layer restores them, the
// XFA data as the very stream it was (an incremental write keeps its
// number).
std::expected<Reopened, std::string> rewrite_and_reopen(const quarn_cos::document::Document& changed,
                                                        const open::OpenContext& context) {
  auto writable = doc_state::writable(changed);
  if (!writable) return std::unexpected(writable.error().message());
  const auto passwords = quarn_forms::values::password_values(changed);
  std::optional<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::ObjectPtr>> datasets;
  if (quarn_xfa::data::passwords::has_password_values(changed)) {
    if (auto ref = quarn_xfa::data::write::datasets_stream_ref(changed)) {
      auto held = changed.try_get_reference(ref->num, ref->generation);
      if (!held) return std::unexpected(held.error().message());
      datasets.emplace(*ref, *held);
    }
  }
  auto written = quarn_cos::writer::write_incremental(
      *writable, doc_state::write_options(context.has_time ? std::optional(quarn_cos::writer::pdf_date(
                                                                 static_cast<std::int64_t>(context.now_secs)))
                                                           : std::nullopt,
                                          false));
  if (!written) return std::unexpected(written.error().message());
  auto bytes = shared(std::move(*written));
  auto info = detail::inspect(bytes);
  if (!info) return std::unexpected(info.error().message());
  auto reparsed = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  if (!reparsed) return std::unexpected(reparsed.error().message());
  if (auto r = quarn_forms::values::restore_password_values(*reparsed, passwords); !r)
    return std::unexpected(r.error().message());
  if (datasets) reparsed->set(datasets->first.num, datasets->first.generation, *datasets->second);
  return Reopened{std::move(*info), std::move(bytes), std::move(*reparsed)};
}

// "3 form field values were taken …: A, B, C, D, E and 2 more".
std::string taken_values_note(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  std::string list;
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 5); ++i) list += (i ? ", " : "") + names[i];
  const std::string more = n > 5 ? fmt::format(" and {} more", n - 5) : std::string();
  return fmt::format("{} form field value{} were taken from this form's XFA data (filled in by another viewer): {}{}",
                     n, n == 1 ? "" : "s", list, more);
}

// What the opening batch of a scripted XFA form left.
struct OpeningScripts {
  std::shared_ptr<const quarn_xfa::model::Template> form;  // none once its scripts are off
  js::JsOutput output;
  std::vector<std::string> notes;
  bool stopped = false;
  // The changes the batch made, for the opened document to take.
  std::optional<Reopened> reopened;
};

// The initialize and docReady events in tree order, then the calculations.
// A failure ends the batch with nothing of it written and becomes a note.
OpeningScripts run_opening_scripts(const quarn_cos::document::Document& original, const std::string& name,
                                   std::size_t pages, const open::OpenContext& context) {
  const std::uint32_t time_scale = context.script_time_scale;
  OpeningScripts out;
  out.form = xfa::template_(original);
  if (!out.form || context.scripts_off) return out;
  auto document = original.clone();
  xfa::RunContext run{.output = out.output,
                      .session_value = {.title = name, .current_page = 0, .page_count = pages},
                      .datasets_ref = std::nullopt,
                      .time_scale = time_scale,
                      .stopped = false};
  auto ran = doc_state::guard([&]() -> std::expected<xfa::Changes, std::string> {
    xfa::Runner runner(document, out.form, run,
                       std::chrono::milliseconds(static_cast<std::int64_t>(xfa::kBatchMs) * time_scale));
    runner.live();
    std::vector<quarn_xfa::script::ScriptEvent> events;
    for (const auto& event : runner.live_form()->events) {
      if (event.activity == "initialize" || event.activity == "docReady") events.push_back(event);
    }
    for (const auto& event : events) {
      if (auto outcome = runner.run(event, ""); !outcome) return std::unexpected(outcome.error());
    }
    if (auto calculated = runner.calculates(); !calculated) return std::unexpected(calculated.error());
    return std::move(runner).finish();
  });
  if (!ran) {
    out.output.notes.push_back(
        fmt::format("The form's scripts could not run: its scripts failed unexpectedly ({})", ran.error()));
  } else if (!*ran) {
    out.output.notes.push_back(fmt::format("The form's scripts could not run: {}", ran->error()));
  } else if (!document.modified_objects().empty()) {
    if (auto reopened = rewrite_and_reopen(document, context); !reopened) {
      out.output.notes.push_back(fmt::format("The form's scripts could not be applied: {}", reopened.error()));
    } else {
      out.reopened = std::move(*reopened);
      if (auto changes = **ran; changes.values > 0 || changes.rows > 0 || changes.objects > 0)
        out.notes.push_back(fmt::format(
            "This form's scripts changed it on opening ({}); saving keeps those changes", changes.describe()));
    }
  }
  if (run.stopped) {
    out.stopped = true;
    out.form.reset();
    out.output.notes.emplace_back(xfa::kScriptsOff);
  }
  return out;
}

// The first render pool of an opened document. When the pages are drawn
// from the very bytes the object layer opened, the renderer's parse is made
// from that opening (it found no encryption, and the page tree is read from
// it) when the first page is asked of the pool, so the file is not parsed a
// second time, and a document that is never drawn (opened to be read,
// exported or edited, as most scripts do) holds no parse of the renderer.
// Bytes with drawn appearances, or a file the object layer could not open,
// are parsed by the pool as any other. The workers start with the first
// pages asked of the pool in the background (every pool of a document is
// made so): a document drawn only on its caller's thread, as the automation
// server draws, holds no threads of its own.
RenderPool first_pool(const std::optional<history::Editor>& editor, const SharedBytes& bytes,
                      const SharedBytes& display, const quarn_render::raster::RenderConfig& config) {
  if (!editor || display != bytes)
    return RenderPool::with_mode(display, doc_state::worker_count(), config, false, true);
  return RenderPool::with_opening(display, std::make_shared<const quarn_cos::document::Document>(editor->doc),
                                  doc_state::worker_count(), config);
}

}  // namespace

std::expected<open::PreparedDocument, OpenError> Session::prepare_open_unguarded(const open::OpenContext& context,
                                                                                std::string name,
                                                                                std::optional<std::string> path,
                                                                                SharedBytes bytes) {
  // Parse; a crash of the parser still lets the inspector show the file.
  Parsed parsed = [&]() -> Parsed {
    auto r = doc_state::guard([&] { return quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit); });
    if (!r) return r.error();
    if (!*r) return r->error();
    return std::move(**r);
  }();

  // Inspect: the only step that fails the open. The font report waits for
  // its first reader unless a later step reads the whole summary again.
  auto inspected = detail::inspect_without_fonts(bytes);
  auto* doc = std::get_if<quarn_cos::document::Document>(&parsed);
  bool fonts_read = false;
  // A page tree that yields no page (empty as written, or unreadable) while
  // page objects lie in the file: the tree is built again from them on a
  // copy, which is opened instead when it found pages; otherwise the file's
  // own refusal stands.
  if (!inspected && doc && !doc_state::cos_has_signatures(*doc)) {
    auto count = quarn_organize::page_count(*doc);
    if (!count || *count == 0) {
      auto copy = doc->clone();
      auto recovered = quarn_organize::recover_page_tree(copy);
      if (recovered && *recovered > 0) {
        if (auto reopened = rewrite_and_reopen(copy, context); reopened && !reopened->info.pages.empty()) {
          const std::string note = quarn_cos::document::page_tree::found_among_objects(*doc, *recovered);
          for (const auto& n : *doc->repairs) reopened->doc.note_repair(n);
          reopened->doc.note_repair(note);
          reopened->info.warnings.insert(reopened->info.warnings.begin(),
                                         fmt::format("The file was repaired: {}.", note));
          inspected = std::move(reopened->info);
          fonts_read = true;
          bytes = std::move(reopened->bytes);
          *doc = std::move(reopened->doc);
        }
      }
    }
  }
  if (!inspected) return std::unexpected(inspected.error());
  auto info = std::move(*inspected);

  // XFA form: a dynamic form not laid out before is laid out now; every
  // other form takes the values its XFA data holds (filled in by another
  // viewer). Each works on a copy, which replaces the document only once it
  // has been written and read back.
  std::optional<quarn_xfa::Report> xfa_report;
  auto take = [&](Reopened r) {
    info = std::move(r.info);
    fonts_read = true;
    bytes = std::move(r.bytes);
    *doc = std::move(r.doc);
  };
  if (doc && info.xfa_dynamic.has_value()) {
    auto stored = quarn_xfa::pdf::strip::existing_layout(*doc);
    // Whether to lay the form out is the XFA library's own test, which also
    // reads NeedsRendering from the form dictionary; the summary's flag is
    // the inspector's description of the file. A form whose packets cannot
    // be read goes to the layout, which refuses it with the reason.
    const auto dynamic = quarn_xfa::dynamic_state(*doc);
    if (!dynamic || *dynamic) {
      auto copy = doc->clone();
      auto laid = doc_state::guard([&]() -> std::expected<quarn_xfa::Report, std::string> {
        auto report = quarn_xfa::render_into(copy);
        if (!report) return std::unexpected(report.error().message());
        if (auto drawn = xfa_form::xfa_redraw(copy); !drawn) return std::unexpected(drawn.error());
        for (auto& w : xfa_form::undrawn_field_warnings(copy)) report->warnings.push_back(std::move(w));
        return std::move(*report);
      });
      std::expected<quarn_xfa::Report, std::string> outcome =
          !laid ? std::unexpected(fmt::format("laying it out failed unexpectedly ({})", laid.error()))
                : std::move(*laid);
      std::expected<Reopened, std::string> reopened = std::unexpected(std::string());
      if (outcome) reopened = rewrite_and_reopen(copy, context);
      if (!outcome || !reopened) {
        xfa_form::note_warnings(info.warnings, {fmt::format("This dynamic XFA form could not be laid out: {}",
                                                            !outcome ? outcome.error() : reopened.error())});
      } else {
        take(std::move(*reopened));
        xfa_report = std::move(*outcome);
      }
    } else {
      // Only a dynamic form is given a layout record, so a stored one is its report.
      xfa_report = std::move(stored);
      auto copy = doc->clone();
      auto taken = doc_state::guard([&] { return xfa_form::xfa_values_from_datasets(copy); });
      if (!taken) {
        xfa_form::note_warnings(info.warnings,
                                {fmt::format("The values in this form's XFA data could not be applied: reading its "
                                             "data failed unexpectedly ({})",
                                             taken.error())});
      } else if (!taken->empty()) {
        if (auto reopened = rewrite_and_reopen(copy, context); !reopened) {
          xfa_form::note_warnings(info.warnings, {fmt::format(
                                                     "The values in this form's XFA data could not be applied: {}",
                                                     reopened.error())});
        } else {
          take(std::move(*reopened));
          xfa_form::note_warnings(info.warnings, {taken_values_note(*taken)});
        }
      }
    }
  }

  // A form whose template carries scripts runs its opening batch.
  OpeningScripts scripts;
  if (doc && xfa_report) {
    scripts = run_opening_scripts(*doc, name, info.pages.size(), context);
    if (scripts.reopened) take(std::move(*scripts.reopened));
    scripts.reopened.reset();
  }

  // A missing page tree is rebuilt only when the result agrees with what
  // the inspector saw.
  if (doc && !info.pages.empty()) {
    auto count = quarn_organize::page_count(*doc);
    if (!count || *count == 0) {
      auto copy = doc->clone();
      auto recovered = quarn_organize::recover_page_tree(copy);
      if (recovered && *recovered > 0 && !doc_state::cos_has_signatures(*doc)) {
        auto written = quarn_cos::writer::write_incremental(
            copy, doc_state::write_options(
                      context.has_time ? std::optional(quarn_cos::writer::pdf_date(
                                             static_cast<std::int64_t>(context.now_secs)))
                                       : std::nullopt,
                      false));
        if (written) {
          auto new_bytes = shared(std::move(*written));
          auto new_info = detail::inspect(new_bytes);
          auto reparsed = quarn_cos::document::Document::open_as(new_bytes, open::kDecodeLimit);
          bool agrees = new_info && reparsed && new_info->pages.size() == info.pages.size();
          for (std::size_t i = 0; agrees && i < info.pages.size(); ++i) {
            const auto& a = info.pages[i];
            const auto& b = new_info->pages[i];
            agrees = a.rotation == b.rotation && std::abs(a.size[0] - b.size[0]) <= 0.01f &&
                     std::abs(a.size[1] - b.size[1]) <= 0.01f;
          }
          if (agrees) {
            for (const auto& note : *doc->repairs) reparsed->note_repair(note);
            reparsed->note_repair(fmt::format(
                "the page tree is missing; its {} pages were found by scanning the file", info.pages.size()));
            info = std::move(*new_info);
            fonts_read = true;
            bytes = new_bytes;
            *doc = std::move(*reparsed);
          }
        }
      }
    }
  }

  // Editable state.
  std::optional<history::Editor> editor;
  std::optional<std::string> read_only_reason;
  if (doc) {
    editor.emplace(std::move(*doc), bytes);
    editor->note_saved_doc();
  } else if (auto* e = std::get_if<quarn_cos::CosError>(&parsed)) {
    read_only_reason = e->message();
  } else {
    read_only_reason = "the document structure could not be read for editing";
  }

  // Signatures, and the information entries as the editor reads them (a
  // value that is not text reads from the metadata packet, as it does after
  // every edit): the summary's own reading stands only without an editor.
  bool is_signed = editor && doc_state::cos_has_signatures(editor->doc, editor->signature_scan);
  if (editor) document::read_info_fields(info, editor->doc);

  // Display bytes and the render pool. The document keeps the very
  // configuration its first pool was built with, so pools rebuilt after an
  // edit or a view switch render the same way.
  // The form's fields, read once for the appearances drawn and the
  // document's field list.
  std::optional<std::expected<quarn_forms::read::Fields, quarn_forms::FormError>> fields;
  if (editor) fields = quarn_forms::read::enumerate(editor->doc);
  auto display =
      document::display_bytes(editor, bytes, fields && *fields ? &**fields : nullptr);
  quarn_render::raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  config.system_fonts = true;
  auto pool = first_pool(editor, bytes, display, config);

  document::Document out(std::move(pool));
  out.render_config_ = config;

  // Form fields.
  if (editor && fields) {
    if (auto& read = *fields) {
      if (read->adopted == 1) {
        editor->doc.note_repair("the form's /Fields list omits 1 field; it was read from the page annotations");
      } else if (read->adopted > 1) {
        editor->doc.note_repair(fmt::format(
            "the form's /Fields list omits {} fields; they were read from the page annotations", read->adopted));
      }
      xfa::mark_script_buttons(editor->doc, read->fields);
      out.fields_ = std::make_shared<const std::vector<quarn_forms::Field>>(std::move(read->fields));
    }
  }

  // Assembly.
  out.name_ = std::move(name);
  out.path_ = std::move(path);
  out.current_bytes_ = bytes;
  out.display_bytes_ = display;
  // The layout's own warnings (made now or stored with it) are the
  // document's too; a later reading of the file finds them in the record.
  if (xfa_report) xfa_form::note_warnings(info.warnings, xfa_report->warnings);
  if (info.xfa_dynamic.has_value()) xfa_form::note_warnings(out.xfa_warnings_, info.warnings);
  out.info_ = std::move(info);
  out.read_only_reason_ = std::move(read_only_reason);
  out.editor_ = std::move(editor);
  out.is_signed_ = is_signed;
  if (!fonts_read) {
    out.fonts_stale_ = true;
    out.fonts_from_ = bytes;
  }
  out.xfa_report_ = std::move(xfa_report);
  out.xfa_template_ = std::move(scripts.form);
  out.scripts_stopped_ = scripts.stopped;
  out.js_output_ = std::move(scripts.output);
  xfa_form::note_warnings(out.xfa_warnings_, scripts.notes);
  xfa_form::note_warnings(out.info_.warnings, scripts.notes);
  return open::PreparedDocument{std::move(out)};
}

std::expected<open::PreparedDocument, OpenError> Session::prepare_open(std::string_view name,
                                                                      std::optional<std::string> path,
                                                                      SharedBytes bytes) const {
  auto context = open_context();
  auto r = doc_state::guard(
      [&] { return prepare_open_unguarded(context, std::string(name), std::move(path), std::move(bytes)); });
  if (!r) {
    return std::unexpected(
        OpenError{OpenError::Kind::Unreadable, fmt::format("reading it failed unexpectedly ({})", r.error())});
  }
  return std::move(*r);
}

std::expected<DocId, OpenError> Session::open(std::string_view name, std::optional<std::string> path,
                                              SharedBytes bytes) {
  auto prepared = prepare_open(name, std::move(path), std::move(bytes));
  if (!prepared) return std::unexpected(prepared.error());
  return commit_open(std::move(*prepared));
}

// ---- Dates ----

dates::CalendarDay Session::today() const {
  std::int64_t secs;
  if (clock) {
    secs = clock();
  } else {
    auto n = doc_state::system_now();
    if (n.seconds < 0) return {};
    secs = n.seconds;
  }
  std::int64_t offset = 0;
  if (utc_offset) {
    offset = utc_offset();
  } else if (!clock) {
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (localtime_r(&t, &local)) offset = local.tm_gmtoff;
  }
  return dates::day_of(secs + offset);
}

std::expected<std::string, std::string> Session::today_text(std::optional<std::string_view> format,
                                                            std::optional<std::string_view> language) const {
  std::string chosen;
  if (format) {
    auto checked = dates::check_date_format(*format);
    if (!checked) return std::unexpected(checked.error());
    chosen = *checked;
  } else {
    chosen = date_format.value_or(std::string(dates::kDefaultFormat));
  }
  const dates::DateLanguage* lang = nullptr;
  if (language) lang = dates::date_language(*language);
  else if (date_language) lang = dates::date_language(*date_language);
  if (!lang) lang = &dates::DATE_LANGUAGES[0];
  return dates::format_day(chosen, today(), *lang);
}

std::expected<std::string, std::string> Session::today_text_for_pdf(std::optional<std::string_view> format,
                                                                    std::optional<std::string_view> language) const {
  auto text = today_text(format, language);
  if (!text) return text;
  auto bad = dates::unwritable(*text);
  if (!bad.empty()) {
    return std::unexpected(fmt::format(
        "\"{}\" can't be written into the PDF yet: Fill & Sign text is Western European only ({}); pick a numeric "
        "format such as dd.mm.yyyy",
        *text, bad));
  }
  return text;
}

std::expected<void, std::string> Session::set_date_format(std::string_view format) {
  auto checked = dates::check_date_format(format);
  if (!checked) return std::unexpected(checked.error());
  if (*checked == dates::kDefaultFormat) date_format.reset();
  else date_format = std::move(*checked);
  return {};
}

std::expected<void, std::string> Session::set_date_language(std::optional<std::string_view> code) {
  if (!code) {
    date_language.reset();
    return {};
  }
  const auto* lang = dates::date_language(*code);
  if (!lang) {
    std::string codes;
    for (const auto& l : dates::DATE_LANGUAGES) codes += (codes.empty() ? "" : ", ") + std::string(l.code);
    return std::unexpected(fmt::format("unknown date language {} (use one of {})", detail::quoted(*code), codes));
  }
  date_language = std::string(lang->code);
  return {};
}

namespace editing {

bool deletes_pages(const edit::Edit& edit) {
  if (const auto* batch = std::get_if<edit::Batch>(&edit.value)) {
    for (const auto& e : batch->edits) {
      if (deletes_pages(e)) return true;
    }
    return false;
  }
  auto key = edit.key();
  return key == "Delete page" || key == "Delete pages";
}

}  // namespace editing

}  // namespace quarn_engine::session
