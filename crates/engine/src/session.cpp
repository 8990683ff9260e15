#include "quarn_engine/session.hpp"

#include <ctime>

#include <fmt/format.h>

#include "inspection.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

using quarn_render::raster::pool::RenderPool;

// ---- Documents ----

const document::Document* Session::get(DocId id) const {
  for (const auto& d : documents) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

document::Document* Session::get_mut(DocId id) {
  for (auto& d : documents) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

void Session::close(DocId id) {
  std::erase_if(documents, [&](const document::Document& d) { return d.id == id; });
}

DocId Session::commit_open(open::PreparedDocument prepared) {
  ++last_id;
  prepared.document.id = DocId{last_id};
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
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// What the opening batch of a scripted XFA form left.
struct OpeningScripts {
  std::shared_ptr<const quarn_xfa::model::Template> form;  // none once its scripts are off
  js::JsOutput output;
  std::vector<std::string> notes;
  bool stopped = false;
};

// The initialize and docReady events in tree order, then the calculations.
// A failure ends the batch with nothing of it written and becomes a note.
OpeningScripts run_opening_scripts(quarn_cos::document::Document& document, const std::string& name,
                                   std::size_t pages, std::uint32_t time_scale) {
  OpeningScripts out;
  out.form = xfa::template_(document);
  if (!out.form) return out;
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
    out.output.notes.push_back(fmt::format("the form's scripts failed unexpectedly ({})", ran.error()));
  } else if (!*ran) {
    out.output.notes.push_back(ran->error());
  } else if (auto changes = **ran; changes.values > 0 || changes.rows > 0 || changes.objects > 0) {
    out.notes.push_back(fmt::format("This form's scripts changed it on opening ({}); saving keeps those changes",
                                    changes.describe()));
  }
  if (run.stopped) {
    out.stopped = true;
    out.form.reset();
    out.output.notes.emplace_back(xfa::kScriptsOff);
  }
  return out;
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

  // Inspect: the only step that fails the open.
  auto inspected = detail::inspect(bytes);
  if (!inspected) return std::unexpected(inspected.error());
  auto info = std::move(*inspected);
  auto* doc = std::get_if<quarn_cos::document::Document>(&parsed);

  // XFA forms are not laid out in this build; a dynamic form stays as the
  // file has it and says so. A layout this program stored earlier is
  // recorded; its fields keep the values the file gives them.
  std::optional<quarn_xfa::Report> xfa_report;
  if (doc && info.xfa_dynamic.has_value()) {
    auto stored = quarn_xfa::pdf::strip::existing_layout(*doc);
    if (*info.xfa_dynamic && !stored) {
      xfa_form::note_warnings(info.warnings, {"This dynamic XFA form could not be laid out: XFA layout is not "
                                              "available in this build"});
    } else if (*info.xfa_dynamic) {
      xfa_report = std::move(stored);
    }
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
            bytes = new_bytes;
            *doc = std::move(*reparsed);
          }
        }
      }
    }
  }

  // A form whose template carries scripts runs its opening batch.
  OpeningScripts scripts;
  if (doc && info.xfa_dynamic.has_value() && !context.scripts_off) {
    scripts = run_opening_scripts(*doc, name, info.pages.size(), context.script_time_scale);
  }

  // Editable state.
  std::optional<history::Editor> editor;
  std::optional<std::string> read_only_reason;
  if (doc) {
    editor.emplace(std::move(*doc), bytes);
  } else if (auto* e = std::get_if<quarn_cos::CosError>(&parsed)) {
    read_only_reason = e->message();
  } else {
    read_only_reason = "the document structure could not be read for editing";
  }

  // Signatures and information entries the summary lacks.
  bool is_signed = editor && doc_state::cos_has_signatures(editor->doc);
  if (editor) {
    for (auto& [slot, value] : document::info_fields(editor->doc)) {
      if (value && !(info.*slot)) info.*slot = std::move(value);
    }
  }

  // Display bytes and the render pool. The document keeps the very
  // configuration its first pool was built with, so pools rebuilt after an
  // edit or a view switch render the same way.
  auto display = document::display_bytes(editor, bytes);
  quarn_render::raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  config.system_fonts = true;
  auto pool = RenderPool::with_mode(display, doc_state::worker_count(), config, false);

  document::Document out(std::move(pool));
  out.render_config = config;

  // Form fields.
  if (editor) {
    if (auto fields = quarn_forms::read::enumerate(editor->doc)) {
      if (fields->adopted == 1) {
        editor->doc.note_repair("the form's /Fields list omits 1 field; it was read from the page annotations");
      } else if (fields->adopted > 1) {
        editor->doc.note_repair(fmt::format(
            "the form's /Fields list omits {} fields; they were read from the page annotations", fields->adopted));
      }
      xfa::mark_script_buttons(editor->doc, fields->fields);
      out.fields = std::make_shared<const std::vector<quarn_forms::Field>>(std::move(fields->fields));
    }
  }

  // Assembly.
  out.name = std::move(name);
  out.path = std::move(path);
  out.current_bytes = bytes;
  out.display_bytes = display;
  if (info.xfa_dynamic.has_value()) xfa_form::note_warnings(out.xfa_warnings, info.warnings);
  out.info = std::move(info);
  out.read_only_reason = std::move(read_only_reason);
  out.editor = std::move(editor);
  out.is_signed = is_signed;
  out.xfa_report = std::move(xfa_report);
  out.xfa_template = std::move(scripts.form);
  out.scripts_stopped = scripts.stopped;
  out.js_output = std::move(scripts.output);
  xfa_form::note_warnings(out.xfa_warnings, scripts.notes);
  xfa_form::note_warnings(out.info.warnings, scripts.notes);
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
