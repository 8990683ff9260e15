#pragma once
// Carrying one edit out on a working copy.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::edit::run {

// The largest source file a page edit reads pages from.
inline constexpr std::uint64_t kMaxSourceFile = 1073741824;

// One page's annotation list through a run: for each entry it holds now,
// its place in the list as the run found it (none for one the run added),
// the places of those removed, and whether every change could be followed.
struct CommentTrail {
  std::vector<std::optional<std::size_t>> origin;
  std::vector<std::size_t> removed;
  bool followed = true;
};

struct EditCtx {
  js::JsOutput output;
  std::vector<std::string> removed_xfa;
  std::vector<std::pair<std::string, std::string>> renamed_fields;
  std::vector<quarn_cos::object::ObjRef> overlay_streams;
  std::optional<js::JsRunner> js;
  std::optional<std::string> mod_date;
  std::shared_ptr<const quarn_xfa::model::Template> xfa_template;
  std::size_t page_count = 0;
  dates::CalendarDay today;
  std::uint64_t name_seed = 0;
  std::uint64_t name_counter = 0;
  xfa::DataState xfa_state;
  std::uint32_t script_time_scale = 1;
  bool script_abandoned = false;
  // What the run did to the page list (for each page it found, its place
  // now) and to the annotation lists of the pages its comment edits touched.
  std::optional<std::vector<std::optional<std::size_t>>> page_map;
  std::map<std::size_t, CommentTrail> comment_trails;

  // A fresh comment name, shaped like a version-4 UUID and drawn from the
  // seed and counter (which moves by 2 per call), and the modification date.
  std::pair<std::string, std::optional<std::string>> meta();
};

std::expected<void, error::EditError> run_edit(quarn_cos::document::Document& document, const Edit& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
