// The form tools for tab and calculation order (form_tab_order, form_calculation_order).
#include "families.hpp"

namespace quarn_automation::families {

void add_form_order(Table&) {}

}  // namespace quarn_automation::families
