#include "quarn_engine/actions.hpp"

#include <array>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "actions_detail.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/detect_fields.hpp"
#include "quarn_engine/optimizer.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_engine::actions {

using doc_state::DocId;
using error::EditError;
using session::Session;

namespace {

struct KindInfo {
  StepKind kind;
  std::string_view id;
  std::string_view label;
  bool has_text;
};

constexpr std::array<KindInfo, 12> kKinds{{
    {StepKind::RecognizeText, "recognize_text", "Recognize text", false},
    {StepKind::ReduceFileSize, "reduce_file_size", "Reduce file size", false},
    {StepKind::RemoveHiddenInformation, "remove_hidden_information", "Remove hidden information", false},
    {StepKind::Sanitize, "sanitize", "Sanitize document", false},
    {StepKind::FlattenComments, "flatten_comments", "Flatten comments", false},
    {StepKind::FlattenFields, "flatten_fields", "Flatten form fields", false},
    {StepKind::AddWatermark, "add_watermark", "Add watermark", true},
    {StepKind::AddFooter, "add_footer", "Add footer", true},
    {StepKind::AddHeader, "add_header", "Add header", true},
    {StepKind::SetTitle, "set_title", "Set document title", true},
    {StepKind::DetectFormFields, "detect_form_fields", "Detect form fields", false},
    {StepKind::RunJavascript, "run_javascript", "Run a JavaScript", true},
}};

const KindInfo& info_of(StepKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The sentence an edit gives when it found nothing to remove or apply; the
// redaction component raises it as a plain message.
constexpr std::string_view kNothingToApply = "there are no redaction marks to apply";

bool found_nothing(const EditError& e) {
  if (e.kind() != EditError::Kind::Redact) return false;
  const auto* redact = e.component<quarn_redact::RedactError>();
  if (!redact) return false;
  if (redact->kind() == quarn_redact::RedactError::Kind::NoMarks) return true;
  return redact->kind() == quarn_redact::RedactError::Kind::Message && redact->message() == kNothingToApply;
}

}  // namespace

bool Step::has_text(StepKind kind) { return info_of(kind).has_text; }
std::string_view Step::id(StepKind kind) { return info_of(kind).id; }
std::string_view Step::label(StepKind kind) { return info_of(kind).label; }

std::vector<Step> Step::all() {
  std::vector<Step> steps;
  for (const auto& k : kKinds) steps.push_back(Step{k.kind, {}});
  // The header is offered before the footer.
  std::swap(steps[static_cast<std::size_t>(StepKind::AddFooter)],
            steps[static_cast<std::size_t>(StepKind::AddHeader)]);
  return steps;
}

std::optional<Step> Step::from_id(std::string_view id, std::string_view text) {
  for (const auto& k : kKinds) {
    if (k.id == id) return Step{k.kind, k.has_text ? std::string(text) : std::string()};
  }
  return std::nullopt;
}

std::vector<Action> builtin() {
  auto step = [](StepKind kind, std::string text = {}) { return Step{kind, std::move(text)}; };
  return {
      {"Prepare for Distribution",
       "Remove hidden information and flatten comments and form fields, so recipients see only the pages.",
       {step(StepKind::RemoveHiddenInformation), step(StepKind::FlattenComments), step(StepKind::FlattenFields)},
       true},
      {"Optimize Scanned Documents",
       "Make scans searchable, then make them smaller.",
       {step(StepKind::RecognizeText), step(StepKind::ReduceFileSize)},
       true},
      {"Add Page Numbers", "Number every page in the footer.", {step(StepKind::AddFooter, "Page <<1>> of <<n>>")}, true},
      {"Mark as Confidential",
       "A diagonal CONFIDENTIAL watermark on every page.",
       {step(StepKind::AddWatermark, "CONFIDENTIAL")},
       true},
      {"Sanitize Documents",
       "Remove hidden information, metadata, scripts and embedded content, and rewrite the files.",
       {step(StepKind::Sanitize)},
       true},
  };
}

namespace detail {

StepResult reduce_file_size(Session& session, DocId id, std::vector<std::string>& log, const PrepareReopen& prepare) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  auto optimised = session.optimized_bytes(id, quarn_optimize::Preset::options(quarn_optimize::Preset::Standard), {});
  if (!optimised) return std::unexpected(optimised.error());
  auto& [bytes, report] = *optimised;
  const std::size_t before = doc->current_bytes() ? doc->current_bytes()->size() : 0;
  const std::size_t after = bytes->size();
  // The sizes are logged once the smaller file exists, whether or not it
  // reopens.
  log.push_back(fmt::format("Reduce file size: {} → {} bytes", before, after));
  if (report.images_refused > 0) {
    log.push_back(fmt::format("Reduce file size: {} image(s) stayed as they were, past what one run may decode",
                              report.images_refused));
  }
  // The new document is prepared while the old one is still in place, so a
  // reopen that fails leaves the document, its identifier and its history
  // as they were.
  auto prepared = prepare(session, doc->name(), bytes);
  if (!prepared) return std::unexpected(EditError::reopen_failed(prepared.error().message()));
  session.close(id);
  return session.commit_open(std::move(*prepared));
}

StepResult edit_step_outcome(const Step& step, std::expected<void, EditError> applied,
                             std::vector<std::string>& log) {
  if (applied) {
    log.emplace_back(step.label());
    return std::nullopt;
  }
  if (!found_nothing(applied.error())) return std::unexpected(applied.error());
  const bool removes = step.kind == StepKind::RemoveHiddenInformation || step.kind == StepKind::Sanitize;
  log.push_back(fmt::format("{}: {}", step.label(), removes ? "nothing to remove" : "nothing to do"));
  return std::nullopt;
}

}  // namespace detail

namespace {

edit::Pages all_pages(const Session& session, DocId id) {
  edit::Pages pages(session.get(id)->info().pages.size());
  std::iota(pages.begin(), pages.end(), std::size_t{0});
  return pages;
}

}  // namespace

std::expected<std::optional<DocId>, EditError> apply_step(Session& session, DocId id, const Step& step,
                                                          std::vector<std::string>& log) {
  // A step given an identifier that names nothing (the old one after a size
  // reduction) says so, whatever its kind.
  if (!session.get(id)) return std::unexpected(EditError::no_such_document());
  switch (step.kind) {
    case StepKind::RecognizeText: {
      auto pages = ocr::recognize_text(session, id, {}, ocr::OcrSettings{});
      if (!pages) return std::unexpected(EditError::failed(std::move(pages.error())));
      std::size_t words = 0, failed = 0, passed_over = 0;
      const std::string* first_error = nullptr;
      for (const auto& p : *pages) {
        words += p.words.size();
        if (p.error && *p.error == ocr::kPageHasText) {
          ++passed_over;
        } else if (p.error) {
          ++failed;
          if (!first_error) first_error = &*p.error;
        }
      }
      // Every page read failing (no reader for the language, say) is the
      // step failing, not a run that found no words; pages that already
      // show text are left alone, which is no failure.
      if (first_error && failed == pages->size() - passed_over)
        return std::unexpected(EditError::failed(*first_error));
      log.push_back(fmt::format("Recognize text: {} words", words));
      return std::nullopt;
    }
    case StepKind::ReduceFileSize:
      return detail::reduce_file_size(
          session, id, log, [](const Session& s, std::string_view name, doc_state::SharedBytes bytes) {
            return s.prepare_open(name, std::nullopt, std::move(bytes));
          });
    case StepKind::RemoveHiddenInformation: {
      const auto& all = quarn_redact::sanitize::kHiddenKinds;
      return detail::edit_step_outcome(
          step, session::applied(session.apply(id, edit::RemoveHidden{std::vector(all.begin(), all.end())})), log);
    }
    case StepKind::Sanitize:
      return detail::edit_step_outcome(step, session::applied(session.apply(id, edit::Sanitize{})), log);
    case StepKind::FlattenComments:
      return detail::edit_step_outcome(step, session::applied(session.apply(id, edit::Flatten{true, false})), log);
    case StepKind::FlattenFields:
      return detail::edit_step_outcome(step, session::applied(session.apply(id, edit::Flatten{false, true})), log);
    case StepKind::SetTitle:
      return detail::edit_step_outcome(step, session::applied(session.apply(id, edit::SetDocumentInfo{"Title", step.text})), log);
    case StepKind::AddWatermark: {
      // A diagonal grey text in front of the content, sized to the page.
      quarn_edit::marks::Watermark settings;
      settings.text = step.text;
      return detail::edit_step_outcome(step, session::applied(session.apply(id, edit::SetWatermark{all_pages(session, id), settings})),
                                       log);
    }
    case StepKind::AddFooter:
    case StepKind::AddHeader: {
      quarn_edit::marks::HeaderFooter settings;
      (step.kind == StepKind::AddFooter ? settings.footer_center : settings.header_center) = step.text;
      return detail::edit_step_outcome(step,
                                       session::applied(session.apply(id, edit::SetHeaderFooter{all_pages(session, id), settings})), log);
    }
    case StepKind::DetectFormFields: {
      auto added = detect_fields::auto_detect_fields(session, id, {});
      if (!added) return std::unexpected(added.error());
      log.push_back(fmt::format("{}: {}", step.label(), added->names.size()));
      // Pages that could not be examined are said, so that a count of 0
      // is never read as a form with nothing to detect.
      for (const auto& page : added->unexamined) log.push_back(fmt::format("{}: {}", step.label(), page.message()));
      for (const auto& w : added->warnings) log.push_back(fmt::format("{}: {}", step.label(), w));
      return std::nullopt;
    }
    case StepKind::RunJavascript: {
      // Refused by the session while JavaScript is switched off.
      auto ran = session.run_javascript(id, step.text, std::nullopt);
      if (!ran) return std::unexpected(ran.error());
      // A script that fails is the script's outcome, not the step's: the
      // log says it and the action goes on.
      if (ran->error)
        log.push_back(fmt::format("{}: {}", step.label(), *ran->error));
      else
        log.emplace_back(step.label());
      return std::nullopt;
    }
    default:
      break;
  }
  // A kind this build does not carry out is refused by name, never reported as done.
  return std::unexpected(EditError::failed(fmt::format("{} is not available in this build", step.label())));
}

}  // namespace quarn_engine::actions
