// Stand-ins until the rebuilt script runner and the static conversion
// arrive: a batch that runs no script and only lays the form out again, and
// a conversion that only takes the XFA entries out.

#include "needs/xsync.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_xfa/script/bridge.hpp"

namespace quarn_engine::xfa::next {

std::string Changes::describe() const {
  return {};
}

// The form is shared with the caller, but the document and the context are held by reference and
// must outlive the runner. The data, the overrides, the time budget and the start time are
// accepted and dropped.
Runner::Runner(quarn_cos::document::Document& document,
               std::shared_ptr<const quarn_xfa::model::Template> form, quarn_xfa::script::Data,
               quarn_xfa::script::Overrides, RunContext& context, std::uint64_t,
               std::chrono::steady_clock::time_point)
    : document_(document), form_(std::move(form)), context_(context) {}

// Returns nullopt on success, also when there is no form to lay out, and the error text otherwise.
// Layout warnings reach the console before the redraw, so they stay there even if the redraw then
// fails.
std::optional<std::string> Runner::relayout() {
  if (!form_) return std::nullopt;
  auto laid = quarn_xfa::script::rerender(document_, *form_);
  if (!laid) return laid.error().message();
  for (auto& w : laid->warnings) context_.output.console.push_back(std::move(w));
  if (auto drawn = xfa_form::xfa_redraw(document_); !drawn) return drawn.error();
  for (auto& w : xfa_form::undrawn_field_warnings(document_)) context_.output.console.push_back(std::move(w));
  return std::nullopt;
}

std::optional<std::string> Runner::calculates() {
  return std::nullopt;
}

// Callable only on an rvalue, so that finishing reads as the last use of a runner. All counts are
// zero.
std::expected<Changes, std::string> Runner::finish() && {
  return Changes{};
}

}  // namespace quarn_engine::xfa::next

namespace quarn_xfa::pdf::strip {

std::vector<std::string> Stripped::notes() const {
  return {};
}

std::expected<Stripped, quarn_cos::CosError> strip(quarn_cos::document::Document& document) {
  const auto* root = document.trailer.get("Root");
  // A trailer without an indirect Root, or a catalog whose AcroForm is absent or written inline,
  // counts as success with nothing changed.
  if (!root || !root->as_ref()) return Stripped{};
  auto catalog = document.get(*root->as_ref());
  const auto* catalog_dict = catalog->dict_or_stream_dict();
  const auto* entry = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (!entry || !entry->as_ref()) return Stripped{};
  const auto ref = *entry->as_ref();
  auto updated = document.update_dict(ref.num, ref.generation, [](quarn_cos::object::Dict& form) {
    form.remove("XFA");
    form.remove("NeedsRendering");
    form.remove("TQXfaLayout");
    form.remove("TQXfaOverrides");
  });
  if (!updated) return std::unexpected(updated.error());
  // Reached only after the form dictionary was updated, so the early returns leave the way the
  // document is saved as it was.
  document.needs_full_save = true;
  return Stripped{};
}

}  // namespace quarn_xfa::pdf::strip
