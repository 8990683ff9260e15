#pragma once
// The unit page sizes and margins are shown in, the system's suggestion for
// it, and the region read out of a locale name.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarn_desktop/prefs/values.hpp"

namespace quarn_desktop::persist::units {

// The preferences record already holds the unit; this module gives it its
// measures. Stored names: "inches", "millimetres", "centimetres", "points".
using Unit = prefs::Unit;

// Multiplier from PDF points (1/72 inch) to the unit.
double factor(Unit u);
std::string_view abbreviation(Unit u);
int decimals(Unit u);

// "215.9 × 279.4 mm": both sides in the unit with its decimals.
std::string size(Unit u, double width_points, double height_points);

// The stored form: the name as a JSON string, or an object whose only
// member is the name with a null value. Any other value is refused with the
// accepted names.
std::expected<Unit, std::string> from_json(const nlohmann::json& v);
nlohmann::json to_json(Unit u);

// The two-letter region of a locale name in upper case ("en_US.UTF-8" gives
// "US"), or none. A one-character part (an extension or private-use mark)
// ends the search.
std::optional<std::string> region_of(std::string_view locale);

// Where the system's regional choices are read from. Linux has no regional
// registry, so `regional` answers none there; tests supply both.
struct SystemSource {
  // The text of a value under the user's regional settings ("iMeasure",
  // "iPaperSize"), none when absent or not text.
  std::function<std::optional<std::string>(std::string_view name)> regional;
  // An environment variable, none when unset.
  std::function<std::optional<std::string>(std::string_view name)> env;
  // The process's own: no regional settings, the real environment.
  static SystemSource process();
};

// The unit the system suggests, by the source's regional setting, then
// LC_ALL, LC_MEASUREMENT and LANG; inches when nothing decides.
Unit system_unit(const SystemSource& source);
// The same for this process, computed once and kept.
Unit system();

}  // namespace quarn_desktop::persist::units
