#include "quarn_engine/edit.hpp"

#include <fmt/format.h>

#include "quarn_engine/edit/run.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_engine::edit {

history::Label Edit::label() const {
  if (const auto* info = std::get_if<SetInfo>(&value)) {
    if (info->key == "Title") return history::Label::of("Change Title");
    return history::Label::with("Change {key}", info->key);
  }
  if (std::holds_alternative<SetInitialView>(value)) return history::Label::of("Change initial view");
  if (std::holds_alternative<SetTabOrder>(value)) return history::Label::of("Set tab order");
  const auto& batch = std::get<Batch>(value);
  return history::Label::with("{batch}", batch.label);
}

namespace run {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

std::pair<std::string, std::optional<std::string>> EditCtx::meta() {
  auto name = fmt::format("{}{:016x}{:08x}", quarn_cos::private_keys::kPrefix, name_seed, name_counter);
  name_counter += 2;
  return {name, mod_date};
}

namespace {

// A key is written as a PDF name: regular characters only, so that nothing
// in it can end the name or start another token.
bool valid_info_key(std::string_view key) {
  if (key.empty() || key.size() > 127) return false;
  for (unsigned char c : key) {
    if (c < 0x21 || c > 0x7E) return false;
    if (std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

std::expected<void, error::EditError> set_info(Document& document, const SetInfo& edit) {
  if (!valid_info_key(edit.key)) {
    return std::unexpected(error::EditError::failed(
        fmt::format("\"{}\" can't be a document information key: use letters and digits", edit.key)));
  }
  Object value(PdfString::text(edit.value));
  const Object* info = document.trailer.get("Info");
  if (info) {
    if (auto r = info->as_ref()) {
      auto got = document.get(*r);
      if (got && got->dict_or_stream_dict()) {
        Object copy = *got;
        copy.dict_or_stream_dict_mut()->set(edit.key, std::move(value));
        if (auto s = document.set_existing(r->num, r->generation, std::move(copy)); !s) {
          return std::unexpected(error::EditError::failed(s.error().message()));
        }
        return {};
      }
    }
  }
  // No information dictionary yet, or a direct one: it moves into an
  // object of its own so that an incremental update can carry it.
  Dict fresh;
  if (info && info->as_dict()) fresh = *info->as_dict();
  fresh.set(edit.key, std::move(value));
  auto ref = document.add(Object(std::move(fresh)));
  document.trailer.set("Info", Object(ref));
  return {};
}

}  // namespace

std::expected<void, error::EditError> run_edit(Document& document, const Edit& edit, EditCtx& ctx) {
  if (const auto* info = std::get_if<SetInfo>(&edit.value)) return set_info(document, *info);
  if (const auto* view = std::get_if<SetInitialView>(&edit.value)) {
    if (auto r = quarn_organize::view::set_initial_view(document, view->view); !r) {
      return std::unexpected(error::EditError::organize(r.error()));
    }
    return {};
  }
  if (const auto* tabs = std::get_if<SetTabOrder>(&edit.value)) {
    if (auto r = quarn_forms::tab_order::set_tab_order(document, tabs->pages, tabs->order); !r) {
      return std::unexpected(error::EditError::form(r.error()));
    }
    return {};
  }
  for (const auto& e : std::get<Batch>(edit.value).edits) {
    if (auto r = run_edit(document, e, ctx); !r) return r;
  }
  return {};
}

}  // namespace run
}  // namespace quarn_engine::edit
