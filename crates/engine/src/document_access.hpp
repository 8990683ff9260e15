#pragma once
// The engine's own hold on a document's state. Only the session and the
// helpers it runs change a document; they reach its fields through this,
// everyone else through the document's queries.

#include "quarn_engine/document.hpp"

namespace quarn_engine::document {

// Each accessor answers the field with the constness of the document given.
struct DocumentAccess {
  template <typename D>
  static auto& name(D& d) {
    return d.name_;
  }
  template <typename D>
  static auto& path(D& d) {
    return d.path_;
  }
  template <typename D>
  static auto& current_bytes(D& d) {
    return d.current_bytes_;
  }
  template <typename D>
  static auto& display_bytes(D& d) {
    return d.display_bytes_;
  }
  template <typename D>
  static auto& info(D& d) {
    return d.info_;
  }
  template <typename D>
  static auto& render_pool(D& d) {
    return d.render_pool_;
  }
  template <typename D>
  static auto& read_only_reason(D& d) {
    return d.read_only_reason_;
  }
  template <typename D>
  static auto& fields(D& d) {
    return d.fields_;
  }
  template <typename D>
  static auto& added_scan(D& d) {
    return d.added_scan_;
  }
  template <typename D>
  static auto& link_items(D& d) {
    return d.link_items_;
  }
  template <typename D>
  static auto& editor(D& d) {
    return d.editor_;
  }
  template <typename D>
  static auto& render_config(D& d) {
    return d.render_config_;
  }
  template <typename D>
  static auto& js_output(D& d) {
    return d.js_output_;
  }
  template <typename D>
  static auto& xfa_report(D& d) {
    return d.xfa_report_;
  }
  template <typename D>
  static auto& xfa_template(D& d) {
    return d.xfa_template_;
  }
  template <typename D>
  static auto& xfa_warnings(D& d) {
    return d.xfa_warnings_;
  }
  template <typename D>
  static auto& notices(D& d) {
    return d.notices_;
  }
  template <typename D>
  static auto& id(D& d) {
    return d.id_;
  }
  template <typename D>
  static auto& changes(D& d) {
    return d.changes_;
  }
  template <typename D>
  static auto& autosaved_changes(D& d) {
    return d.autosaved_changes_;
  }
  template <typename D>
  static auto& modified(D& d) {
    return d.modified_;
  }
  template <typename D>
  static auto& is_signed(D& d) {
    return d.is_signed_;
  }
  template <typename D>
  static auto& scripts_stopped(D& d) {
    return d.scripts_stopped_;
  }
  template <typename D>
  static auto& fonts_stale(D& d) {
    return d.fonts_stale_;
  }
};

}  // namespace quarn_engine::document

namespace quarn_engine {
using document::DocumentAccess;
}
