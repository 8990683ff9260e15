/*
 * Shows lengths given in points in a chosen unit, and works out which unit and paper size suit the
 * machine. The defaults come from a SystemSource, whose callbacks are asked in turn: first for a
 * regional setting, then for locale variables, whose region code region_of extracts and among
 * looks up in a table. Both system() functions do this once for the process and keep the answer,
 * so a later change to the environment goes unnoticed.
 */
#include "quarn_desktop/persist/units.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "../prefs/text.hpp"
#include "quarn_desktop/persist/paper.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::persist {
namespace {

struct Measure {
  double factor;
  std::string_view abbreviation;
  int decimals;
};

// Indexed by the numeric value of units::Unit, so the rows must stay in the order of its
// enumerators. A point is 1/72 inch and an inch is 25.4 mm, so 612 points give 612 / 72 = 8.5 in.
constexpr std::array<Measure, 4> kMeasures = {{
    {1.0 / 72.0, "in", 2},
    {25.4 / 72.0, "mm", 1},
    {2.54 / 72.0, "cm", 2},
    {1.0, "pt", 1},
}};

const Measure& measure(units::Unit u) { return kMeasures[static_cast<std::size_t>(u)]; }

constexpr std::array<std::string_view, 14> kLetterRegions = {"US", "CA", "MX", "PH", "PR", "BZ", "CL",
                                                             "CO", "CR", "GT", "NI", "PA", "SV", "VE"};
constexpr std::array<std::string_view, 3> kInchRegions = {"US", "LR", "MM"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view s) {
  for (std::string_view x : list)
    if (x == s) return true;
  return false;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A locale variable counts only when set, valid UTF-8 and not empty.
std::optional<std::string> locale_variable(const units::SystemSource& source, std::string_view name) {
  if (!source.env) return std::nullopt;
  auto value = source.env(name);
  if (!value || value->empty() || !quarn_platform::utf8::valid(*value)) return std::nullopt;
  return value;
}

// Trimming can leave an empty string here. The callers compare the result with fixed values, so an
// empty one falls through to the locale variables.
std::optional<std::string> regional(const units::SystemSource& source, std::string_view name) {
  if (!source.regional) return std::nullopt;
  auto value = source.regional(name);
  if (!value) return std::nullopt;
  return std::string(prefs::text::trim(*value));
}

}  // namespace

namespace units {

double factor(Unit u) { return measure(u).factor; }
std::string_view abbreviation(Unit u) { return measure(u).abbreviation; }
int decimals(Unit u) { return measure(u).decimals; }

// Letter in inches, 612 by 792 points, reads "8.50 × 11.00 in".
std::string size(Unit u, double width_points, double height_points) {
  const Measure& m = measure(u);
  namespace numbers = quarn_platform::numbers;
  return fmt::format("{} \u00d7 {} {}", numbers::format_fixed(width_points * m.factor, m.decimals),
                     numbers::format_fixed(height_points * m.factor, m.decimals), m.abbreviation);
}

std::expected<Unit, std::string> from_json(const nlohmann::json& v) { return prefs::read_unit(v); }

nlohmann::json to_json(Unit u) { return std::string(prefs::name(u)); }

// Gives the last two-letter part after the language, in capitals: "sr-Latn-rs" gives RS, since
// Latn has four letters and is passed over. "C" has no separator and gives none.
std::optional<std::string> region_of(std::string_view locale) {
  // Encoding and modifier are cut off first, so that the dash in "de_DE.UTF-8" isn't taken for a
  // separator.
  const std::size_t cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  std::size_t sep = locale.find_first_of("_-");
  if (sep == std::string_view::npos) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest = locale.substr(sep + 1);
  while (true) {
    const std::size_t next = rest.find_first_of("_-");
    const std::string_view part = rest.substr(0, next);
    // A single-character part opens an extension in a language tag, so the search stops there: in
    // "en-GB-u-ca-gregory" the "ca" is not a region, and GB stands.
    if (part.size() == 1) break;
    if (part.size() == 2 && ascii_letter(part[0]) && ascii_letter(part[1])) {
      std::string upper(part);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      found = std::move(upper);
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return found;
}

SystemSource SystemSource::process() {
  SystemSource s;
  s.regional = [](std::string_view) { return std::optional<std::string>(); };
  s.env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return s;
}

// A regional answer other than 1 or 0 is ignored, and the variables decide.
Unit system_unit(const SystemSource& source) {
  if (auto measure = regional(source, "iMeasure")) {
    if (*measure == "1") return Unit::Inches;
    if (*measure == "0") return Unit::Millimetres;
  }
  // Unlike the paper, a variable without a region passes the choice on, so
  // LC_ALL=C still lets LANG decide the unit.
  for (std::string_view name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
    auto value = locale_variable(source, name);
    if (!value) continue;
    // The first variable with a region settles it: LC_ALL=en_US gives inches even when LANG is
    // de_DE.
    if (auto region = region_of(*value)) return among(kInchRegions, *region) ? Unit::Inches : Unit::Millimetres;
  }
  return Unit::Inches;
}

Unit system() {
  static const Unit unit = system_unit(SystemSource::process());
  return unit;
}

}  // namespace units

namespace paper {

PageSize page_size(Paper p) { return p == Paper::Letter ? PageSize{612, 792} : PageSize{595.28, 841.89}; }

Paper system_paper(const units::SystemSource& source) {
  if (auto size = regional(source, "iPaperSize")) {
    if (*size == "1") return Paper::Letter;
    if (*size == "9") return Paper::A4;
  }
  // The first variable that is set decides, region or not.
  for (std::string_view name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    auto value = locale_variable(source, name);
    if (!value) continue;
    auto region = units::region_of(*value);
    // A set variable without a region, such as LC_ALL=C, means Letter here, and LANG is not asked.
    if (!region) return Paper::Letter;
    return among(kLetterRegions, *region) ? Paper::Letter : Paper::A4;
  }
  return Paper::Letter;
}

Paper system() {
  static const Paper paper = system_paper(units::SystemSource::process());
  return paper;
}

}  // namespace paper
}  // namespace quarn_desktop::persist
