// A simple stand-in for a function built elsewhere in the form library.

#include "values.hpp"

namespace quarn_forms::appearances {

bool declares_pdfa(const quarn_cos::document::Document&) { return false; }

}  // namespace quarn_forms::appearances
