// The form tools for field properties (form_set_props).
#include "families.hpp"

namespace quarn_automation::families {

void add_form_props(Table&) {}

}  // namespace quarn_automation::families
