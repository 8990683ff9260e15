#pragma once
// The paper new blank documents are made on, by the user's country.

#include <string_view>

#include "quarn_desktop/persist/units.hpp"

namespace quarn_desktop::persist::paper {

enum class Paper { Letter, A4 };

struct PageSize {
  double width;  // points
  double height;
  bool operator==(const PageSize&) const = default;
};
// Letter 612 × 792, A4 595.28 × 841.89 points.
PageSize page_size(Paper p);

// The paper the system suggests: the regional setting, then the first of
// LC_ALL, LC_PAPER and LANG that is set; Letter when nothing decides.
Paper system_paper(const units::SystemSource& source);
// The same for this process, computed once and kept.
Paper system();

}  // namespace quarn_desktop::persist::paper
