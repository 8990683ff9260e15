// Bringing a document's derived state (bytes, summary, fields, display
// bytes, render pool) up to date after its object-layer document changed,
// as deep as the change's scope needs.

#include <algorithm>

#include <fmt/format.h>

#include "inspection.hpp"
#include "document_access.hpp"
#include "quarn_engine/comments.hpp"
#include "quarn_engine/session.hpp"
#include "refresh.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_engine::session {

using quarn_render::raster::pool::RenderPool;

namespace {

SharedBytes empty_bytes() { return std::make_shared<const quarn_cos::Contents>(); }

void rebuild_pool(document::Document& doc) {
  DocumentAccess::render_pool(doc) =
      RenderPool::with_mode(doc.display_bytes(), doc_state::worker_count(), doc.render_config(), false, true);
}

// The editor document as bytes: its source when nothing is unwritten.
std::expected<SharedBytes, EditError> write_current(const history::Editor& editor) {
  if (editor.doc.modified_objects().empty() && editor.doc.source) return editor.doc.source;
  auto written = quarn_cos::writer::write_incremental(editor.doc, doc_state::write_options(std::nullopt, false));
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
  return std::make_shared<const quarn_cos::Contents>(std::move(*written));
}

EditError reopen_error(const OpenError& e) { return EditError::reopen_failed(e.message()); }

// How a refresh after a change begins: cached comment appearances are keyed
// by reference alone, and the change may replace what a reference names, so
// none outlive it; the working pool is released and the XFA state follows
// the change; then the current state is written. Without an editor there is
// nothing to write: no bytes and no error.
std::expected<SharedBytes, EditError> release_and_write(document::Document& doc) {
  if (DocumentAccess::editor(doc)) DocumentAccess::editor(doc)->appearance_cache.clear();
  release_working(doc);
  xfa_form::sync_xfa_state(doc);
  if (!DocumentAccess::editor(doc)) return SharedBytes{};
  return write_current(*DocumentAccess::editor(doc));
}

// Reads the editor's form fields into the document; the list it keeps.
const std::vector<quarn_forms::Field>& refresh_fields(document::Document& doc) {
  const auto& cos = DocumentAccess::editor(doc)->doc;
  auto& kept = DocumentAccess::fields(doc);
  kept = fields_after(cos, quarn_forms::read::enumerate(cos), kept);
  return *kept;
}

// Whether the editor's copy carries a signature, reading only what changed
// since the editor's file was first checked.
bool signed_now(document::Document& doc) {
  auto& editor = DocumentAccess::editor(doc);
  return doc_state::cos_has_signatures(editor->doc, editor->signature_scan);
}

}  // namespace

std::shared_ptr<const std::vector<quarn_forms::Field>> fields_after(
    const quarn_cos::document::Document& doc, std::expected<quarn_forms::read::Fields, quarn_forms::FormError> read,
    std::shared_ptr<const std::vector<quarn_forms::Field>> previous) {
  if (!read) {
    quarn_platform::log::warn("quarn_engine::refresh",
                              "the form fields could not be read again, so the list read before is kept: {}",
                              read.error().message());
    return previous;
  }
  xfa::mark_script_buttons(doc, read->fields);
  return std::make_shared<const std::vector<quarn_forms::Field>>(std::move(read->fields));
}

void release_working(document::Document& doc) {
  if (!DocumentAccess::editor(doc)) return;
  DocumentAccess::render_pool(doc) = RenderPool::with_mode(empty_bytes(), 0, doc.render_config(), true);
  auto source =
      DocumentAccess::editor(doc)->doc.source ? DocumentAccess::editor(doc)->doc.source : empty_bytes();
  DocumentAccess::current_bytes(doc) = source;
  DocumentAccess::display_bytes(doc) = source;
}

void show_released(document::Document& doc) { rebuild_pool(doc); }

std::pair<bool, bool> content_refresh_lists(const edit::Edit& edit) {
  if (const auto* batch = std::get_if<edit::Batch>(&edit.value)) {
    std::pair<bool, bool> out{false, false};
    for (const auto& e : batch->edits) {
      auto [a, b] = content_refresh_lists(e);
      out.first = out.first || a;
      out.second = out.second || b;
    }
    return out;
  }
  // Moving objects changes the added-content scan only when an added unit
  // is among them; moved text blocks and page images leave it as it was.
  if (const auto* move = std::get_if<edit::MoveObjects>(&edit.value)) {
    const bool added = std::any_of(move->objects.begin(), move->objects.end(), [](const auto& target) {
      return target.kind == quarn_edit::objects::ObjectKind::Added;
    });
    return {added, false};
  }
  static constexpr std::string_view kAdded[] = {
      "Move image",     "Rotate image", "Flip image",    "Crop image",   "Replace image", "Delete image",
      "Transform image", "Bring to front", "Send to back", "Bring forward", "Send backward", "Remove crop",
      "Add text",       "Add image",    "Edit content",  "Delete content", "Paste"};
  static constexpr std::string_view kDressing[] = {
      "Add header & footer", "Update header & footer", "Add watermark",    "Update watermark",
      "Add background",      "Update background",      "Remove header & footer", "Remove watermark",
      "Remove background"};
  auto key = edit.key();
  for (auto k : kAdded) {
    if (k == key) return {true, false};
  }
  for (auto k : kDressing) {
    if (k == key) return {false, true};
  }
  return {false, false};
}

std::expected<void, EditError> refresh_content(document::Document& doc, const edit::Edit* edit) {
  auto bytes = release_and_write(doc);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return {};
  if (auto ok = detail::check_pages(*bytes, doc.info().pages.size()); !ok)
    return std::unexpected(reopen_error(ok.error()));
  if (!edit) {
    DocumentAccess::added_scan(doc).reset();
  } else {
    auto [a, b] = content_refresh_lists(*edit);
    if (a || b) DocumentAccess::added_scan(doc).reset();
  }
  DocumentAccess::info(doc).file_size = (*bytes)->size();
  DocumentAccess::display_bytes(doc) = document::display_bytes(DocumentAccess::editor(doc), *bytes);
  DocumentAccess::is_signed(doc) = signed_now(doc);
  rebuild_pool(doc);
  DocumentAccess::current_bytes(doc) = *bytes;
  DocumentAccess::fonts_stale(doc) = true;
  DocumentAccess::fonts_from(doc).reset();
  return {};
}

std::expected<void, EditError> refresh_with_indexes(document::Document& doc, bool rescan_added, bool rewritten) {
  auto bytes = release_and_write(doc);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return {};
  // Rewritten bytes hold the pages already read, unless one could not be
  // measured (its box is then read again, to warn of it again).
  const auto& pages = doc.info().pages;
  const bool pages_known = rewritten && std::all_of(pages.begin(), pages.end(), [](const auto& p) {
    return p.bbox[2] > p.bbox[0] && p.bbox[3] > p.bbox[1];
  });
  auto info = pages_known ? detail::inspect_with_pages(*bytes, pages) : detail::inspect(*bytes);
  if (!info) return std::unexpected(reopen_error(info.error()));
  // The user's layer choices survive by object reference.
  for (auto& layer : info->layers) {
    for (const auto& old : doc.info().layers) {
      if (old.id == layer.id) {
        layer.visible = old.visible;
        break;
      }
    }
  }
  xfa_form::note_warnings(info->warnings, doc.xfa_warnings());
  document::read_info_fields(*info, DocumentAccess::editor(doc)->doc);
  DocumentAccess::info(doc) = std::move(*info);
  DocumentAccess::fonts_stale(doc) = false;
  DocumentAccess::fonts_from(doc).reset();
  refresh_fields(doc);
  if (rescan_added) DocumentAccess::added_scan(doc).reset();
  DocumentAccess::link_items(doc).reset();
  // Writing the document adds no signature to it.
  if (!rewritten || doc.is_signed()) DocumentAccess::is_signed(doc) = signed_now(doc);
  DocumentAccess::display_bytes(doc) = document::display_bytes(DocumentAccess::editor(doc), *bytes);
  rebuild_pool(doc);
  DocumentAccess::current_bytes(doc) = *bytes;
  return {};
}

std::expected<void, EditError> refresh_scoped(document::Document& doc, history::Scope scope) {
  using history::Scope;
  if (scope == Scope::Whole || doc.info().encrypted) return refresh_with_indexes(doc, true);
  if (scope == Scope::Links) return refresh_with_indexes(doc, false);
  if (scope == Scope::Content) return refresh_content(doc, nullptr);
  // Information values are not drawn: the Info refresh keeps the pool.
  if (scope != Scope::Info) release_working(doc);
  if (!DocumentAccess::editor(doc)) return {};
  if (scope != Scope::Info) DocumentAccess::editor(doc)->appearance_cache.clear();
  auto bytes = write_current(*DocumentAccess::editor(doc));
  if (!bytes) return std::unexpected(bytes.error());
  if (scope == Scope::Info) {
    document::read_info_fields(DocumentAccess::info(doc), DocumentAccess::editor(doc)->doc);
    DocumentAccess::info(doc).custom_info = quarn_organize::custom_info(DocumentAccess::editor(doc)->doc);
    DocumentAccess::info(doc).file_size = (*bytes)->size();
    DocumentAccess::is_signed(doc) = signed_now(doc);
    DocumentAccess::current_bytes(doc) = *bytes;
    return {};
  }
  const auto& fields = refresh_fields(doc);
  if (scope == Scope::FieldValues) {
    for (auto& shown : DocumentAccess::info(doc).fields) {
      for (const auto& f : fields) {
        if (f.name != shown.name) continue;
        if (f.kind == quarn_forms::FieldKind::CheckBox || f.kind == quarn_forms::FieldKind::Radio) {
          shown.value = f.values.empty() ? std::string("Off") : f.values.front();
        } else if (f.values.empty()) {
          shown.value.reset();
        } else {
          shown.value = fmt::format("{}", fmt::join(f.values, ", "));
        }
        break;
      }
    }
  } else {
    // Comments: the summary's annotation list is read again, from the
    // editor's document rather than by inspecting the whole file anew.
    DocumentAccess::info(doc).annotations = comments::comment_list(DocumentAccess::editor(doc)->doc);
    DocumentAccess::link_items(doc).reset();
  }
  DocumentAccess::info(doc).file_size = (*bytes)->size();
  DocumentAccess::display_bytes(doc) = document::display_bytes(DocumentAccess::editor(doc), *bytes);
  DocumentAccess::is_signed(doc) = signed_now(doc);
  rebuild_pool(doc);
  DocumentAccess::current_bytes(doc) = *bytes;
  return {};
}

}  // namespace quarn_engine::session
