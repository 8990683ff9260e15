// The calls made from the list of dialogs, and the owner of the kinds
// nothing in this build opens.

#include "quarn_desktop/dialogs/registry.hpp"

namespace quarn_desktop::dialogs {

void register_owners(Owning& owning, Registry& registry) {
  // An owner of several kinds is called at its first line only.
#define QUARN_DIALOG(kind, owner) \
  if constexpr (first_of_owner(state::DialogKind::kind)) owners::owner(owning, registry);
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
}

// Nothing opens these kinds yet; the dialog layer closes one that is set,
// having nothing to show.
void owners::unbuilt(Owning&, Registry&) {}

}  // namespace quarn_desktop::dialogs
