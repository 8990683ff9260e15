#pragma once
// The one open dialog of the program: its kind and, for the three kinds that
// need one, a one-byte payload (the Properties tab, the mark kind, the export
// target). The kinds and their values come from the list of dialogs
// (dialog_kinds.inc), in its order; the payload types belong to the dialogs
// that use them and are kept here as their byte until those dialogs exist.

#include <cstddef>
#include <cstdint>

namespace quarn_desktop::state {

enum class DialogKind : std::uint8_t {
#define QUARN_DIALOG(kind, owner) kind,
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
};

inline constexpr std::size_t kDialogKinds = 0
#define QUARN_DIALOG(kind, owner) +1
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
    ;

// Whether a kind carries a payload (Properties, Marks and Export do).
constexpr bool has_payload(DialogKind kind) {
  return kind == DialogKind::Properties || kind == DialogKind::Marks || kind == DialogKind::Export;
}

struct Dialog {
  DialogKind kind = DialogKind::WordCount;
  // Meaningful only for the kinds with a payload; zero for every other kind,
  // so two values of the same kind compare equal.
  std::uint8_t payload = 0;

  static constexpr Dialog of(DialogKind kind, std::uint8_t payload = 0) {
    return {kind, has_payload(kind) ? payload : std::uint8_t{0}};
  }
  friend constexpr bool operator==(Dialog, Dialog) = default;
};

}  // namespace quarn_desktop::state
