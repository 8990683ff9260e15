// The one operation that changes an open document, and undo and redo.

#include <algorithm>
#include <bit>
#include <chrono>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/lookup.hpp"
#include "document_access.hpp"
#include "quarn_engine/change_report.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/session.hpp"
#include "refresh.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_edit/added.hpp"
#include "notices.hpp"
#include "sample.hpp"
#include "text_util.hpp"
#include "edit/run_redact.hpp"
#include "verify.hpp"

namespace quarn_engine::session {

namespace {

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;

bool recompute_modified(const document::Document& doc) {
  if (!DocumentAccess::editor(doc)) return false;
  return DocumentAccess::editor(doc)->modified();
}

// Writes the field values into the working copy's XFA data; a failure
// refuses the edit.
std::expected<std::vector<std::string>, EditError> write_xfa_data(quarn_cos::document::Document& working,
                                                                  edit::run::EditCtx& ctx) {
  auto written = doc_state::guard(
      [&] { return xfa_form::xfa_sync_datasets(working, ctx.xfa_template.get(), ctx.xfa_state); });
  if (!written) {
    return std::unexpected(
        EditError::write_failed(fmt::format("writing the XFA data failed unexpectedly ({})", written.error())));
  }
  if (!*written) return std::unexpected(EditError::write_failed(written->error()));
  return std::move(**written);
}

// What the form's scripts are told about the document.
quarn_js::xfa::model::HostInfo host_info(const document::Document& doc) {
  return quarn_js::xfa::model::HostInfo{
      .title = doc.name(), .current_page = 0, .page_count = doc.info().pages.size()};
}

// Runs the change, exit and validate events of the fields the edit filled,
// each with the field's new value, then the calculations ("Clear form" runs
// the calculations alone). A failure ends the batch with nothing of it
// written and becomes a note, never a refusal.
void run_xfa_events(quarn_cos::document::Document& working, const document::Document& doc, const edit::Edit& edit,
                    edit::run::EditCtx& ctx, std::uint32_t time_scale) {
  std::vector<std::string> names;
  bool all = false;
  collect(edit, names, all);
  if (names.empty() && !all) return;
  xfa::RunContext run{.output = ctx.output,
                      .session_value = host_info(doc),
                      .datasets_ref = ctx.xfa_state.written_datasets,
                      .time_scale = time_scale,
                      .stopped = false};
  auto ran = doc_state::guard([&]() -> std::optional<std::string> {
    xfa::Runner runner(working, ctx.xfa_template, run,
                       std::chrono::milliseconds(static_cast<std::int64_t>(xfa::kBatchMs) * time_scale));
    for (const auto& name : names) {
      const auto& index = runner.by_som();
      auto found = std::find_if(index.begin(), index.end(), [&](const auto& entry) { return entry.second == name; });
      if (found == index.end()) continue;
      const std::string som = found->first;
      std::string value;
      const auto& records = runner.fields();
      if (auto f = records.find(name); f != records.end()) value = fmt::format("{}", fmt::join(f->second.values, "\n"));
      for (const char* activity : {"change", "exit"}) {
        for (const auto& event : runner.events_of(som, activity)) {
          if (auto outcome = runner.run(event, value); !outcome) return outcome.error();
        }
      }
      const bool blank = detail::trim(value).empty();
      for (const auto& event : runner.events_of(som, "validate")) {
        auto outcome = runner.run(event, value);
        if (!outcome) return outcome.error();
        // A validation the budget skipped says nothing.
        if (!*outcome) continue;
        const bool valid = (*outcome)->truthy == true && !(*outcome)->error;
        if (!valid && !blank)
          runner.message(event.message ? *event.message : fmt::format("{}: the value is not valid", name));
      }
    }
    if (auto calculated = runner.calculates(); !calculated) return calculated.error();
    if (auto finished = std::move(runner).finish(); !finished) return finished.error();
    return std::nullopt;
  });
  ctx.xfa_state.written_datasets = run.datasets_ref;
  if (run.stopped) ctx.script_abandoned = true;
  if (!ran) {
    ctx.output.notes.push_back(fmt::format("the form's scripts failed unexpectedly ({})", ran.error()));
  } else if (*ran) {
    ctx.output.notes.push_back(std::move(**ran));
  }
}

// Lays a laid-out form out again and redraws its widgets when a multi-line
// text field whose stored text changed grows with its text; answers the new
// layout's notes. Only a multi-line text can take more room on the page, so
// other fields never cost a layout.
std::expected<std::vector<std::string>, EditError> relayout_changed_text(
    quarn_cos::document::Document& working, const std::vector<quarn_forms::Field>& fields, edit::run::EditCtx& ctx) {
  std::vector<std::string> notes;
  if (!quarn_xfa::pdf::strip::existing_layout(working)) return notes;
  std::vector<std::string> changed;
  for (const auto& field : fields) {
    if (!field.multiline()) continue;
    if (auto som = xfa::relayout_changed_text(working, field)) changed.push_back(std::move(*som));
  }
  if (changed.empty()) return notes;
  std::shared_ptr<const quarn_xfa::model::Template> form = ctx.xfa_template;
  if (!form) {
    auto parsed = quarn_xfa::script::template_of(working);
    if (!parsed) return std::unexpected(EditError::write_failed(parsed.error().message()));
    form = *parsed;
  }
  const bool grows = std::any_of(changed.begin(), changed.end(), [&](const std::string& som) {
    return quarn_xfa::script::field_grows_with_text(*form, som);
  });
  if (!grows) return notes;
  auto laid = quarn_xfa::script::rerender(working, *form);
  if (!laid) return std::unexpected(EditError::write_failed(laid.error().message()));
  notes.insert(notes.end(), laid->warnings.begin(), laid->warnings.end());
  if (auto drawn = xfa_form::xfa_redraw(working); !drawn) return std::unexpected(EditError::write_failed(drawn.error()));
  return notes;
}

// What applying a kind of edit involves beyond running it.
struct KindTraits {
  // Its result is proved from the rendered pages before it is committed.
  bool applies_redactions = false;
  // The backgrounds it could not remove are noted afterwards.
  bool removes_backgrounds = false;
};
// Applying redactions is proved; removing the background marks notes the
// page backgrounds left in place. No other kind asks for more.
KindTraits traits_of(const edit::Edit& edit) {
  if (edit.kind() == edit::Kind::ApplyRedactions) return {.applies_redactions = true};
  if (const auto* marks = std::get_if<edit::RemoveMarks>(&edit.value); marks && marks->which == 2) {
    return {.removes_backgrounds = true};
  }
  return {};
}

// Whether the edit, or any edit of a batch, has the trait.
bool any_kind(const edit::Edit& edit, bool KindTraits::*trait) {
  return std::visit(
      [&](const auto& kind) -> bool {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, edit::Batch>) {
          return std::any_of(kind.edits.begin(), kind.edits.end(),
                             [&](const edit::Edit& e) { return any_kind(e, trait); });
        } else {
          return traits_of(edit).*trait;
        }
      },
      edit.value);
}

bool applies_redactions(const edit::Edit& edit) { return any_kind(edit, &KindTraits::applies_redactions); }
bool removes_backgrounds(const edit::Edit& edit) { return any_kind(edit, &KindTraits::removes_backgrounds); }

// The source named by an edit that inserts the pages of another document,
// whose step is renamed when fields had to be renamed; a batch is named by
// its own label.
std::optional<std::string> inserted_pages_source(const edit::Edit& edit) {
  if (const auto* insert = std::get_if<edit::InsertPagesFromFile>(&edit.value)) return insert->path;
  return std::nullopt;
}

// The edit context: the time, the page count, the seed of new names and the
// form's scripts.
edit::run::EditCtx make_context(const document::Document& doc, const doc_state::Now& time,
                                const dates::CalendarDay& day, bool scripts_off,
                                std::optional<std::uint32_t> script_time_scale) {
  edit::run::EditCtx ctx;
  if (time.valid) ctx.mod_date = quarn_cos::writer::pdf_date(time.seconds);
  if (!scripts_off) ctx.xfa_template = doc.xfa_template();
  ctx.page_count = doc.info().pages.size();
  ctx.today = day;
  ctx.name_seed = (doc.id().value << 48) ^ doc.changes() ^ kGolden;
  if (time.valid) {
    ctx.name_seed ^= std::rotl(static_cast<std::uint64_t>(time.seconds), 17);
    auto fresh = std::chrono::system_clock::now().time_since_epoch();
    if (fresh.count() > 0) {
      auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(fresh).count() % 1000000000;
      ctx.name_seed ^= static_cast<std::uint64_t>(nanos) << 32;
    }
  }
  ctx.script_time_scale = script_time_scale.value_or(1);
  return ctx;
}

// A paragraph rewritten without a background colour takes the colours
// around it on the page as it is now: the paper behind it as its cover and,
// unless the edit names one, the ink of an invisible paragraph (text laid
// over a scan) as its text colour. A visible paragraph keeps the colours of
// its own lines: one sampled colour would replace them all, a mixed one
// included, with an approximation. Anything that keeps the sampling from
// answering leaves the edit as it was.
void sample_paragraph_colours(const document::Document& doc, edit::Edit& edit) {
  auto* paragraph = std::get_if<edit::RewriteParagraph>(&edit.value);
  if (paragraph == nullptr || paragraph->style.extra || paragraph->page >= doc.info().pages.size()) return;
  auto blocks = DocumentAccess::editor(doc)->text_blocks(paragraph->page);
  if (!blocks) return;
  const auto* chosen = detail::sampled_block(**blocks, paragraph->block);
  if (chosen == nullptr) return;
  const auto& block = *chosen;
  auto sampled = doc_state::guard([&] {
    return detail::sample_colours(DocumentAccess::editor(doc)->doc, block.rect, doc.info().pages[paragraph->page],
                                  paragraph->page);
  });
  if (!sampled || !*sampled) return;
  paragraph->style.extra = (*sampled)->first;
  if (!paragraph->style.color && block.invisible) paragraph->style.color = (*sampled)->second;
}

// Runs the edit on the working copy; an exception it throws refuses the edit
// and leaves the document as it was.
std::expected<void, EditError> run_on_working_copy(quarn_cos::document::Document& working, const edit::Edit& edit,
                                                   edit::run::EditCtx& ctx, const history::Label& label) {
  ctx.renamed_fields.clear();
  ctx.overlay_streams.clear();
  auto ran = doc_state::guard([&] { return edit::run::run_edit(working, edit, ctx); });
  if (!ran) {
    return std::unexpected(EditError::failed(
        fmt::format("{} failed unexpectedly ({}); the document was not changed", label.text, ran.error())));
  }
  if (!*ran) return std::unexpected(ran->error());
  return {};
}

// Applied redactions are proved from the rendered result before they are
// committed.
std::expected<void, EditError> prove_redactions(const document::Document& doc,
                                                const quarn_cos::document::Document& working,
                                                const edit::Edit& edit, const edit::run::EditCtx& ctx,
                                                const history::Label& label) {
  auto verified = doc_state::guard([&] {
    const auto* applied = std::get_if<edit::ApplyRedactions>(&edit.value);
    const auto pages = applied ? edit::run::redaction_pages(*applied) : std::nullopt;
    return detail::verify_redactions(DocumentAccess::editor(doc)->doc, working, pages, ctx.overlay_streams,
                                     doc.info().pages);
  });
  if (!verified) {
    return std::unexpected(EditError::failed(
        fmt::format("{} failed unexpectedly ({}); the document was not changed", label.text, verified.error())));
  }
  if (!*verified) return std::unexpected(verified->error());
  return {};
}

// Fields renamed to keep inserted pages' names apart are noted in the
// document, and may name the step.
void note_renamed_fields(quarn_cos::document::Document& working, const edit::Edit& edit,
                         const edit::run::EditCtx& ctx, history::Label& label) {
  if (ctx.renamed_fields.empty()) return;
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < ctx.renamed_fields.size() && i < 5; ++i) {
    shown.push_back(fmt::format("{} → {}", ctx.renamed_fields[i].first, ctx.renamed_fields[i].second));
  }
  auto n = ctx.renamed_fields.size();
  working.note_repair(fmt::format(
      "inserted pages renamed {} form field{} to keep their names separate ({}{}); scripts that refer to the old "
      "names were not rewritten",
      n, n == 1 ? "" : "s", fmt::join(shown, ", "), n > 5 ? fmt::format(", and {} more", n - 5) : ""));
  if (auto source = inserted_pages_source(edit)) {
    label = history::Label::with(n == 1 ? "Insert pages from {name} — 1 field renamed"
                                        : "Insert pages from {name} — fields renamed",
                                 *source);
  }
}

// The form's XFA data follows the edit, its scripts see the change, the data
// is written again after they ran, and a laid-out form whose multi-line text
// changed is laid out again. Answers the notes of the new data or layout.
std::expected<std::vector<std::string>, EditError> follow_xfa_form(quarn_cos::document::Document& working,
                                                                   const document::Document& doc,
                                                                   const edit::Edit& edit, edit::run::EditCtx& ctx,
                                                                   bool writes_fields, std::uint32_t time_scale) {
  const bool has_xfa = doc.info().xfa_dynamic.has_value();
  if (ctx.xfa_template) {
    if (has_xfa && writes_fields) {
      auto notes = write_xfa_data(working, ctx);
      if (!notes) return std::unexpected(notes.error());
      for (auto& n : *notes) ctx.output.notes.push_back(std::move(n));
    }
    run_xfa_events(working, doc, edit, ctx, time_scale);
  }
  std::vector<std::string> form_notes;
  if (has_xfa && writes_fields) {
    auto notes = write_xfa_data(working, ctx);
    if (!notes) return std::unexpected(notes.error());
    form_notes = std::move(*notes);
    if (form_notes.empty()) {
      auto relaid = doc_state::guard([&] { return relayout_changed_text(working, *doc.fields(), ctx); });
      if (!relaid) {
        return std::unexpected(
            EditError::write_failed(fmt::format("laying out the XFA text failed unexpectedly ({})", relaid.error())));
      }
      if (!*relaid) return std::unexpected(relaid->error());
      form_notes = std::move(**relaid);
    }
  }
  return form_notes;
}

// Deleting pages needs a full rewrite, which a signed document can't take;
// nor can it take a change that can't be appended.
std::expected<void, EditError> check_signed(const document::Document& doc, quarn_cos::document::Document& working,
                                            const edit::Edit& edit, const history::Label& label) {
  if (editing::deletes_pages(edit)) working.needs_full_save = true;
  if (!doc.is_signed()) return {};
  const auto& saved = DocumentAccess::editor(doc)->doc;
  bool rewrite = working.full_save_required() && !saved.full_save_required();
  bool unappendable = !working.modified_objects().empty() && (!working.revisions || working.revisions->empty());
  if (rewrite || unappendable) return std::unexpected(EditError::not_in_signed(label.text));
  return {};
}

// The notices the changed document raises: glyphs its fonts can't draw, and
// backgrounds a removal left in place.
std::vector<document::EditNotice> edit_notices(const quarn_cos::document::Document& working,
                                               const quarn_cos::document::Document& before, const edit::Edit& edit,
                                               history::Scope scope) {
  std::vector<document::EditNotice> notices;
  if (scope == history::Scope::Whole || scope == history::Scope::Comments || scope == history::Scope::FieldValues) {
    if (auto found = doc_state::guard([&] { return detail::glyph_notices(working, before); })) {
      notices = std::move(*found);
    }
  }
  if (removes_backgrounds(edit)) {
    auto left = doc_state::guard([&] { return quarn_edit::backdrop::backdrops_left_off(working); });
    if (left && !left->empty()) {
      notices.emplace_back();
      notices.back().value.emplace<document::BackdropsLeftOff>(document::BackdropsLeftOff{std::move(*left)});
    }
  }
  return notices;
}

// Commits the working copy as the document's new state and refreshes what
// is derived from it. What the commit displaces (the redo stack and, at the
// cap, the oldest step) is kept until the refresh has succeeded, so that a
// rollback gives the document back its whole history.
std::expected<void, EditError> commit_or_roll_back(document::Document& doc, quarn_cos::document::Document working,
                                                   const edit::Edit& edit, history::Label label,
                                                   history::Scope scope) {
  auto& editor = *DocumentAccess::editor(doc);
  auto previous = std::exchange(editor.doc, std::move(working));
  auto keys = history::keys_after(edit).value_or(editor.current_keys);
  auto recorded = std::exchange(editor.current_keys, std::move(keys));
  std::optional<history::Entry> dropped;
  if (editor.undo.size() >= history::kMaxUndo) {
    dropped = std::move(editor.undo.front());
    editor.undo.erase(editor.undo.begin());
  }
  editor.undo.push_back(history::Entry{std::move(label), std::move(previous), std::move(recorded), scope});
  auto redo = std::move(editor.redo);
  editor.redo.clear();

  auto refreshed = doc_state::guard([&] {
    return scope == history::Scope::Content ? refresh_content(doc, &edit) : refresh_scoped(doc, scope);
  });
  std::expected<void, EditError> outcome =
      refreshed ? *refreshed : std::unexpected(EditError::reopen_failed(refreshed.error()));
  if (outcome) return outcome;
  auto& ed = *DocumentAccess::editor(doc);
  if (!ed.undo.empty()) {
    auto entry = std::move(ed.undo.back());
    ed.undo.pop_back();
    ed.doc = std::move(entry.snapshot);
    ed.current_keys = std::move(entry.keys);
  }
  if (dropped) ed.undo.insert(ed.undo.begin(), std::move(*dropped));
  ed.redo = std::move(redo);
  auto again = doc_state::guard([&] { return refresh_with_indexes(doc, true); });
  if (!again || !*again) show_released(doc);
  return outcome;
}

// Records the committed step: the change count, notices, the form's warnings
// and what its scripts said.
void record_step(document::Document& doc, edit::run::EditCtx& ctx, std::vector<document::EditNotice> notices,
                 const std::vector<std::string>& form_notes) {
  DocumentAccess::modified(doc) = true;
  DocumentAccess::changes(doc) += 1;
  DocumentAccess::notices(doc) = std::move(notices);
  if (!ctx.removed_xfa.empty()) {
    std::vector<std::string> prefixed;
    for (const auto& r : ctx.removed_xfa) prefixed.push_back("XFA removed: " + r);
    std::erase_if(DocumentAccess::xfa_warnings(doc),
                  [](const std::string& w) { return !w.starts_with("XFA removed: "); });
    xfa_form::note_warnings(DocumentAccess::xfa_warnings(doc), prefixed);
    xfa_form::note_warnings(DocumentAccess::info(doc).warnings, prefixed);
  }
  xfa_form::note_warnings(DocumentAccess::xfa_warnings(doc), form_notes);
  if (!DocumentAccess::xfa_warnings(doc).empty())
    xfa_form::note_warnings(DocumentAccess::info(doc).warnings, DocumentAccess::xfa_warnings(doc));
  if (ctx.js) {
    DocumentAccess::js_output(doc).append(ctx.js->take_output());
    ctx.js.reset();
  }
  DocumentAccess::js_output(doc).append(std::move(ctx.output));
  if (ctx.script_abandoned) {
    DocumentAccess::xfa_template(doc).reset();
    DocumentAccess::scripts_stopped(doc) = true;
    DocumentAccess::js_output(doc).notes.emplace_back(xfa::kScriptsOff);
  }
}

bool holds_xfa(const document::Document& doc) {
  return doc.xfa_template() != nullptr || doc.xfa_report().has_value();
}

// What the report needs of the document as it was, taken before the edit
// runs.
struct Before {
  std::shared_ptr<const std::vector<quarn_forms::Field>> fields;
  std::size_t pages = 0;
  bool xfa = false;
};

// The annotation lists the run followed, by page, with the entries removed
// and added; a list no longer followed is named without places.
std::vector<PageComments> comment_changes(const edit::run::EditCtx& ctx) {
  std::vector<PageComments> out;
  for (const auto& [page, trail] : ctx.comment_trails) {
    PageComments comments{.page = page, .removed = trail.removed, .added = {}, .followed = trail.followed};
    std::sort(comments.removed.begin(), comments.removed.end());
    if (trail.followed)
      for (std::size_t i = 0; i < trail.origin.size(); ++i)
        if (!trail.origin[i]) comments.added.push_back(i);
    if (!comments.removed.empty() || !comments.added.empty() || !comments.followed) out.push_back(std::move(comments));
  }
  return out;
}

// The fields the edit changed, compared only when the refresh read them
// again. A widget that only went with its page (to another page number and
// another place in the tab order) is no change of its field.
FieldChanges changed_fields(const document::Document& doc, const Before& before, const std::optional<PageMap>& map) {
  static const std::vector<quarn_forms::Field> kNone;
  const auto& after = doc.fields();
  if (after == before.fields) return {};
  const auto& was = before.fields ? *before.fields : kNone;
  const auto& now = after ? *after : kNone;
  if (!map) return field_changes(was, now);
  std::unordered_map<quarn_cos::object::ObjRef, std::uint64_t> tab;
  for (const auto& field : now)
    for (const auto& widget : field.widgets) tab.try_emplace(widget.object, widget.tab_index);
  auto moved = was;
  for (auto& field : moved)
    for (auto& widget : field.widgets) {
      if (widget.page) widget.page = *widget.page < map->size() ? (*map)[*widget.page] : std::nullopt;
      if (auto found = tab.find(widget.object); found != tab.end()) widget.tab_index = found->second;
    }
  return field_changes(moved, now);
}

// The report of a committed edit, from what the run did and what the
// refresh read.
ChangeReport report_of(const document::Document& doc, const edit::Edit& edit, const edit::run::EditCtx& ctx,
                       history::Label label, history::Scope scope, const Before& before) {
  ChangeReport report;
  report.label = std::move(label);
  report.scope = scope;
  report.pages_before = before.pages;
  report.pages_after = doc.info().pages.size();
  if (ctx.page_map) {
    bool kept = ctx.page_map->size() == report.pages_after;
    for (std::size_t i = 0; kept && i < ctx.page_map->size(); ++i) kept = (*ctx.page_map)[i] == i;
    if (!kept) report.page_map = *ctx.page_map;
  }
  report.comments = comment_changes(ctx);
  report.fields = changed_fields(doc, before, report.page_map);
  // Only what the edit touched is drawn again: its one page, or the pages of
  // the fields a form edit changed while the pages and the form's layout
  // stayed; every page otherwise.
  if (!report.page_map) {
    if (auto page = single_page(edit)) {
      report.redraw = std::vector<std::size_t>{*page};
    } else if (form_kind(edit) && before.fields && before.pages == report.pages_after && !before.xfa &&
               !holds_xfa(doc)) {
      report.redraw = report.fields.pages;
    }
  }
  report.notices = doc.notices();
  return report;
}

bool finds_nothing_to_do(const quarn_cos::document::Document& cos, const edit::Edit& edit) {
  if (std::holds_alternative<edit::FlattenFillSign>(edit.value))
    return !quarn_annot::lookup::has_visible_fill_sign(cos);
  if (const auto* move = std::get_if<edit::MoveInTabOrder>(&edit.value))
    return quarn_forms::tab_order::stays_in_place(quarn_forms::read::fields(cos), move->widget,
                                                  move->direction == edit::TabDirection::Earlier);
  return false;
}

}  // namespace

void collect(const edit::Edit& edit, std::vector<std::string>& names, bool& all) {
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, edit::Batch>) {
          for (const auto& e : kind.edits) collect(e, names, all);
        } else if constexpr (std::is_same_v<Kind, edit::FillField>) {
          names.push_back(kind.name);
        } else if constexpr (std::is_same_v<Kind, edit::ClearForm>) {
          all = true;
        }
      },
      edit.value);
}

std::expected<ChangeReport, EditError> Session::apply(DocId id, edit::Edit edit) {
  // The time is read once, before anything else, so that every stage sees
  // the same moment.
  auto time = now();
  auto day = today();
  // The document's notices go before any check.
  auto* doc = get_mut(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  doc->notices_.clear();

  auto ctx = make_context(*doc, time, day, scripts_off, script_time_scale);
  // Read-only documents refuse every edit.
  if (!doc->editor_) return std::unexpected(EditError::read_only(doc->read_only_reason_.value_or("")));
  sample_paragraph_colours(*doc, edit);
  // Some edits can tell beforehand that they change nothing: no undo step
  // and no refresh. Flattening Fill & Sign with none of it visible (saving
  // with the flatten-on-save preference asks for it every time); moving a
  // field that is already first or last on its page in the asked direction.
  if (finds_nothing_to_do(doc->editor_->doc, edit)) {
    ChangeReport nothing;
    nothing.label = edit.label();
    nothing.scope = history::scope_of(edit);
    nothing.changed = false;
    nothing.pages_before = nothing.pages_after = doc->info().pages.size();
    return nothing;
  }
  const Before before{doc->fields(), doc->info().pages.size(), holds_xfa(*doc)};

  auto working = doc->editor_->doc.clone();
  if (!scripts_off && history::uses_scripts(edit)) ctx.js.emplace(working, doc->name_);
  auto label = edit.label();
  if (auto ran = run_on_working_copy(working, edit, ctx, label); !ran) return std::unexpected(ran.error());
  if (applies_redactions(edit)) {
    if (auto proved = prove_redactions(*doc, working, edit, ctx, label); !proved)
      return std::unexpected(proved.error());
  }
  note_renamed_fields(working, edit, ctx, label);

  auto scope = history::scope_of(edit);
  const bool writes_fields =
      scope == history::Scope::Whole || scope == history::Scope::FieldValues || scope == history::Scope::Content;
  auto form_notes = follow_xfa_form(working, *doc, edit, ctx, writes_fields, script_time_scale.value_or(1));
  if (!form_notes) return std::unexpected(form_notes.error());
  if (auto allowed = check_signed(*doc, working, edit, label); !allowed) return std::unexpected(allowed.error());
  auto notices = edit_notices(working, doc->editor_->doc, edit, scope);

  auto step_label = label;
  if (auto committed = commit_or_roll_back(*doc, std::move(working), edit, std::move(label), scope); !committed) {
    return std::unexpected(committed.error());
  }
  record_step(*doc, ctx, std::move(notices), *form_notes);
  return report_of(*doc, edit, ctx, std::move(step_label), scope, before);
}

namespace {

// Whether two sources number their objects alike: one is the other, or
// extends it with appended updates.
bool same_numbering(const quarn_cos::SharedBuffer& a, const quarn_cos::SharedBuffer& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const auto& shorter = a->size() <= b->size() ? *a : *b;
  const auto& longer = a->size() <= b->size() ? *b : *a;
  return std::equal(shorter.begin(), shorter.end(), longer.begin());
}

std::expected<history::Label, EditError> step(Session& session, DocId id, bool forward) {
  auto* doc = session.get_mut(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  auto nothing = forward ? EditError::nothing_to_redo() : EditError::nothing_to_undo();
  if (!DocumentAccess::editor(*doc)) return std::unexpected(nothing);
  auto& ed = *DocumentAccess::editor(*doc);
  auto& from = forward ? ed.redo : ed.undo;
  auto& to = forward ? ed.undo : ed.redo;
  if (from.empty()) return std::unexpected(nothing);
  auto entry = std::move(from.back());
  from.pop_back();
  std::swap(ed.doc, entry.snapshot);
  std::swap(ed.current_keys, entry.keys);
  auto label = entry.label;
  auto scope = entry.scope;
  // A narrow refresh keeps the parts of the summary the step leaves alone,
  // object numbers included; a step onto a state read from bytes that do not
  // extend the others (past a full save, which renumbers) is read whole.
  if (!same_numbering(ed.doc.source, entry.snapshot.source)) scope = history::Scope::Whole;
  to.push_back(std::move(entry));
  auto refreshed = refresh_scoped(*doc, scope);
  if (refreshed) {
    DocumentAccess::notices(*doc).clear();
    DocumentAccess::modified(*doc) = recompute_modified(*doc);
    DocumentAccess::changes(*doc) += 1;
    return label;
  }
  auto& ed2 = *DocumentAccess::editor(*doc);
  auto& back_to = forward ? ed2.undo : ed2.redo;
  auto& back_from = forward ? ed2.redo : ed2.undo;
  if (!back_to.empty()) {
    auto e = std::move(back_to.back());
    back_to.pop_back();
    std::swap(ed2.doc, e.snapshot);
    std::swap(ed2.current_keys, e.keys);
    back_from.push_back(std::move(e));
  }
  if (!refresh_with_indexes(*doc, true)) show_released(*doc);
  return std::unexpected(refreshed.error());
}

}  // namespace

std::expected<history::Label, EditError> Session::undo(DocId id) { return step(*this, id, false); }
std::expected<history::Label, EditError> Session::redo(DocId id) { return step(*this, id, true); }

}  // namespace quarn_engine::session
