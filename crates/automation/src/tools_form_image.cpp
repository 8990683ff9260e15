// The form tools for button and image-field pictures (form_set_image).
#include "families.hpp"

namespace quarn_automation::families {

void add_form_image(Table&) {}

}  // namespace quarn_automation::families
