// Producing the bytes of a document (the caller writes them), making them
// the new baseline, recovery snapshots, reloading and reverting, and the
// bytes of new documents.

#include <filesystem>

#include <fmt/format.h>

#include "inspection.hpp"
#include "document_access.hpp"
#include "quarn_engine/session.hpp"
#include "refresh.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_xfa/data/passwords.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_organize/organize.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

namespace {

SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

bool has_xref_sections(const quarn_cos::document::Document& doc) { return doc.revisions && !doc.revisions->empty(); }

bool recompute_modified(const document::Document& doc) {
  if (!DocumentAccess::editor(doc)) return false;
  return DocumentAccess::editor(doc)->modified();
}

EditError check_error(const OpenError& e) { return EditError::reopen_failed(e.message()); }

}  // namespace

std::expected<SharedBytes, EditError> Session::save_bytes(DocId id) const {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor_) return doc->current_bytes_;
  const auto& ed = *doc->editor_;
  bool on_saved = ed.doc.source == ed.saved_bytes;
  // The saved bytes are this state written: its only changes are the
  // password values their reading took back.
  const bool unchanged = ed.doc.modified_objects().empty() || ed.at_saved_doc();
  if (on_saved && unchanged && (has_xref_sections(ed.doc) || doc->is_signed_)) {
    ed.note_written(ed.saved_bytes);
    return ed.saved_bytes;
  }
  auto options = doc_state::write_options(now_date(), true);
  auto writable = doc_state::writable(ed.doc);
  if (!writable) return std::unexpected(writable.error());
  std::expected<std::vector<std::uint8_t>, quarn_cos::CosError> written;
  bool of_current = false;
  if (writable->get().full_save_required() || !has_xref_sections(*writable) || on_saved) {
    written = quarn_cos::writer::write_incremental(*writable, options);
    of_current = true;
  } else {
    // The document was read from bytes older than the last save (undone
    // past it): its changes go onto the file last saved.
    auto base = quarn_cos::document::Document::open_as(ed.saved_bytes, open::kDecodeLimit);
    if (!base) return std::unexpected(EditError::write_failed(base.error().message()));
    if (auto r = base->overlay_changes_from(*writable); !r) {
      return std::unexpected(EditError::write_failed(r.error().message()));
    }
    written = quarn_cos::writer::write_incremental(*base, options);
  }
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
  auto bytes = shared(std::move(*written));
  // Changes laid onto the file last saved also carry what that file holds.
  if (of_current) ed.note_written(bytes);
  return bytes;
}

std::expected<SharedBytes, EditError> Session::save_full_bytes(DocId id) const {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (doc->is_signed_) return std::unexpected(EditError::signed_document());
  if (!doc->editor_) return std::unexpected(EditError::read_only(doc->read_only_reason_.value_or("")));
  auto writable = doc_state::writable(doc->editor_->doc);
  if (!writable) return std::unexpected(writable.error());
  auto written = quarn_cos::writer::write_full(*writable, doc_state::write_options(now_date(), false));
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
  auto bytes = shared(std::move(*written));
  doc->editor_->note_written(bytes);
  return bytes;
}

std::expected<void, EditError> Session::check_save(DocId id, const SharedBytes& bytes) const {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor_) return {};
  auto parsed = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  if (!parsed) return std::unexpected(EditError::reopen_failed(parsed.error().message()));
  if (auto ok = detail::check_pages(bytes, doc->info_.pages.size()); !ok) {
    return std::unexpected(check_error(ok.error()));
  }
  // Marking these bytes saved needs them read as a document: this reading
  // serves it.
  doc->editor_->keep_read_back(std::move(*parsed));
  return {};
}

std::expected<void, EditError> Session::mark_saved(DocId id, SharedBytes bytes, std::optional<std::string> path) {
  auto* doc = get_mut(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  // Bytes this session wrote of the document as it stands hold its pages
  // and no signature it lacks: those are not read from them again.
  bool rewritten = false;
  if (doc->editor_) {
    auto& ed = *doc->editor_;
    rewritten = ed.wrote_current(bytes);
    auto keys = ed.current_keys;
    auto passwords = quarn_forms::values::password_values(ed.doc);
    // Typed XFA passwords were left out of the written data as well.
    const bool xfa_passwords =
        doc->info_.xfa_dynamic.has_value() && quarn_xfa::data::passwords::has_password_values(ed.doc);
    // The check before writing read the same bytes already, as opening
    // them would.
    std::optional<quarn_cos::document::Document> parsed = ed.take_read_back(bytes);
    if (!parsed) {
      auto opened = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
      if (!opened) return std::unexpected(EditError::reopen_failed(opened.error().message()));
      parsed.emplace(std::move(*opened));
    }
    // The password values go back onto the reparsed copy first; only a
    // complete copy replaces the open document, which otherwise keeps its
    // values and its baseline.
    if (auto r = quarn_forms::values::restore_password_values(*parsed, passwords); !r) {
      return std::unexpected(EditError::reopen_failed(r.error().message()));
    }
    // The written copy's XFA data lost its passwords too; the open form's
    // data takes them back from the fields, into a stream of its own. A
    // failure only leaves the data blank where the file is, so it is not
    // reported.
    if (doc->info_.xfa_dynamic.has_value() && (!passwords.empty() || xfa_passwords)) {
      std::optional<quarn_cos::object::ObjRef> none;
      (void)doc_state::guard(
          [&] { return xfa_form::xfa_sync_datasets(*parsed, doc->xfa_template_.get(), none); });
    }
    ed.doc = std::move(*parsed);
    ed.note_saved_doc();
    ed.saved_bytes = bytes;
    ed.saved_keys = std::move(keys);
    ed.forced_modified = false;
  }
  if (path) {
    auto last = std::filesystem::path(*path).filename().string();
    doc->name_ = last.empty() ? *path : detail::encode_utf8(detail::decode_utf8(last));
    doc->path_ = std::move(path);
  }
  doc->modified_ = false;
  doc->changes_ += 1;
  if (auto r = refresh_with_indexes(*doc, true, rewritten); !r) {
    show_released(*doc);
    return r;
  }
  return {};
}

std::vector<doc_state::RecoverySnapshot> Session::autosave_snapshots(std::vector<std::string>& failures) {
  std::vector<doc_state::RecoverySnapshot> out;
  for (auto& doc : documents) {
    if (!doc.modified_ || doc.changes_ == doc.autosaved_changes_) continue;
    SharedBytes bytes = doc.current_bytes_;
    if (doc.editor_ && doc_state::has_passwords(doc.editor_->doc)) {
      // A copy whose passwords could not be blanked is never written as a
      // snapshot; the reason is handed back, and the counters stay, so the
      // next autosave tries again.
      auto writable = doc_state::writable(doc.editor_->doc);
      if (!writable) {
        failures.push_back(fmt::format("{}: {}", doc.name_, writable.error().message()));
        continue;
      }
      auto written = quarn_cos::writer::write_incremental(*writable, doc_state::write_options(std::nullopt, false));
      if (!written) {
        failures.push_back(fmt::format("{}: {}", doc.name_, written.error().message()));
        continue;
      }
      bytes = shared(std::move(*written));
    }
    doc.autosaved_changes_ = doc.changes_;
    out.push_back(doc_state::RecoverySnapshot{doc.name_, doc.path_, bytes, doc.id_, doc.info_.encrypted});
  }
  return out;
}

bool Session::has_pending_autosave() const {
  for (const auto& doc : documents) {
    if (doc.modified_ && doc.changes_ != doc.autosaved_changes_) return true;
  }
  return false;
}

void Session::mark_recovered(DocId id, std::optional<std::string> path) {
  auto* doc = get_mut(id);
  if (!doc) return;
  doc->path_ = std::move(path);
  doc->modified_ = true;
  if (doc->editor_) doc->editor_->forced_modified = true;
  doc->changes_ += 1;
  doc->autosaved_changes_ = doc->changes_;
}

std::expected<void, OpenError> Session::reload(DocId id, SharedBytes bytes) {
  auto* old = get_mut(id);
  if (!old) return std::unexpected(OpenError{OpenError::Kind::Unreadable, "the document is not open"});
  auto name = old->name_;
  auto path = old->path_;
  auto changes = old->changes_;
  auto opened = open(name, path, std::move(bytes));
  if (!opened) return std::unexpected(opened.error());
  auto at = std::find_if(documents.begin(), documents.end(), [&](const auto& d) { return d.id_ == *opened; });
  if (at == documents.end()) {
    return std::unexpected(OpenError{OpenError::Kind::Unreadable, "the new version was not kept"});
  }
  auto fresh = std::move(*at);
  documents.erase(at);
  old = get_mut(id);
  fresh.id_ = id;
  fresh.changes_ = changes + 1;
  fresh.autosaved_changes_ = changes + 1;
  auto& a = fresh.render_config_;
  const auto& b = old->render_config_;
  if (a.reading != b.reading || a.hide_comments != b.hide_comments || a.hide_images != b.hide_images ||
      a.hide_text != b.hide_text) {
    a.reading = b.reading;
    a.hide_comments = b.hide_comments;
    a.hide_images = b.hide_images;
    a.hide_text = b.hide_text;
    show_released(fresh);
  }
  *old = std::move(fresh);
  return {};
}

std::expected<void, EditError> Session::revert(DocId id) {
  auto* doc = get_mut(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor_) return std::unexpected(EditError::read_only(doc->read_only_reason_.value_or("")));
  auto& ed = *doc->editor_;
  if (ed.saved_doc) {
    ed.doc = ed.saved_doc->clone();
  } else {
    auto parsed = quarn_cos::document::Document::open_as(ed.saved_bytes, open::kDecodeLimit);
    if (!parsed) return std::unexpected(EditError::reopen_failed("the saved file can't be opened"));
    ed.doc = std::move(*parsed);
  }
  ed.current_keys = ed.saved_keys;
  ed.undo.clear();
  ed.redo.clear();
  doc->modified_ = recompute_modified(*doc);
  doc->changes_ += 1;
  if (auto r = refresh_with_indexes(*doc, true); !r) {
    show_released(*doc);
    return r;
  }
  return {};
}

std::expected<SharedBytes, EditError> Session::write_unchecked(const quarn_cos::document::Document& document) const {
  auto writable = doc_state::writable(document);
  if (!writable) return std::unexpected(writable.error());
  auto written = quarn_cos::writer::write_full(*writable, doc_state::write_options(now_date(), false));
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
  return shared(std::move(*written));
}

std::expected<SharedBytes, EditError> Session::write_new(const quarn_cos::document::Document& document) const {
  auto bytes = write_unchecked(document);
  if (!bytes) return bytes;
  auto count = quarn_organize::page_count(document);
  if (!count) return std::unexpected(EditError::organize(count.error()));
  // The object layer's reading is only checked, and let go before the
  // pages are counted: a split checks a part on every thread at once.
  if (auto parsed = quarn_cos::document::Document::open_as(*bytes, open::kDecodeLimit); !parsed)
    return std::unexpected(EditError::reopen_failed(parsed.error().message()));
  if (auto ok = detail::check_pages(*bytes, *count); !ok) return std::unexpected(check_error(ok.error()));
  return bytes;
}

}  // namespace quarn_engine::session
