#pragma once
// The state fields of a document (`Document`'s private members, each named
// with a trailing underscore), one X(name) each. The engine's own accessor
// and the tests' hook are both made from this list, so the two never drift.

// clang-format off
#define QUARN_ENGINE_DOCUMENT_FIELDS(X) \
  X(name) X(path) X(current_bytes) X(display_bytes) X(info) X(render_pool) \
  X(read_only_reason) X(fields) X(added_scan) X(link_items) X(editor) \
  X(render_config) X(js_output) X(xfa_report) X(xfa_template) X(xfa_warnings) \
  X(notices) X(id) X(changes) X(autosaved_changes) X(modified) X(is_signed) \
  X(scripts_stopped) X(fonts_stale) X(fonts_from)
// clang-format on

// One accessor: the field, with the constness of the document given.
#define QUARN_ENGINE_DOCUMENT_FIELD_ACCESSOR(field) \
  template <typename D>                             \
  static auto& field(D& d) {                        \
    return d.field##_;                              \
  }
