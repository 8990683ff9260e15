#pragma once
// What the script runner needs around a run: the interactive-form fields the
// layout wrote for each XFA object, one live value brought up to date after a
// script changed the data, and a fresh layout of the form when scripts
// changed its structure.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/layout/items.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfa/script/form.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa::script {

// Fields mapped at most, and the deepest field tree followed.
inline constexpr std::size_t kMaxMappedFields = 100000;
inline constexpr std::size_t kMaxFieldDepth = 64;

// The usage-rights sentence of a layout that voided them.
inline constexpr std::string_view kUsageRightsRemoved =
    "the form's usage rights were removed: laying it out voids them, and a form with void usage rights can open "
    "with every field locked";
inline constexpr std::string_view kNoPages = "the template laid out to no pages";

// Why a layout must not stand for the form: it has no pages, or pages with
// nothing drawn on them (then the layout's warnings say what it left out).
// None for a layout that drew something.
std::optional<XfaError> unusable_layout(const layout::items::Form& laid);

// SOM path (the TQSom text) to the fully qualified field name.
std::unordered_map<std::string, std::string> fields_by_som(const quarn_cos::document::Document& document);

enum class Refresh : std::uint8_t { NotApplicable, Unchanged, Changed };
// Re-reads the value of every live field node that `som` names.
Refresh refresh_value(FormNode& root, const model::Template& form, const data::DataNode* data, std::string_view som);

// Lays the form out again with the stored overrides, puts the new pages into
// the document and drops the fields of the earlier layout.
std::expected<Report, XfaError> rerender(quarn_cos::document::Document& document, const model::Template& form);

// Consecutive equal sentences once.
void drop_repeats(std::vector<std::string>& warnings);

}  // namespace quarn_xfa::script
