// The faces of the optional font collection, read from the linked-in files
// with the crate's sfnt reader: names from the name table, scripts from the
// characters the Unicode map covers.

#include "weft_collection.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sfnt.hpp"

namespace quarn_fonts::weft::collection {

namespace {

// A script counts as covered when the font maps every one of its probe
// characters: a letter or two that any real face for the script has.
struct ScriptProbe {
  std::string_view tag;
  std::u32string_view chars;
};
constexpr ScriptProbe kProbes[] = {
    {"Latn", U"Aa"},
    {"Cyrl", U"\u0416\u0430"},
    {"Grek", U"\u03A9\u03B1"},
    {"Jpan", U"\u3042\u4E00"},
    {"Arab", U"\u0627"},
    {"Hebr", U"\u05D0"},
    {"Thai", U"\u0E01"},
};

struct Entry {
  std::string family;
  std::string style;
  std::vector<std::string_view> scripts;
  WeftFont face;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The typographic family and subfamily (IDs 16 and 17) when the font has
// them, else the legacy pair (IDs 1 and 2); a style defaults to Regular.
std::unique_ptr<Entry> read_entry(std::span<const std::uint8_t> bytes) {
  if (!sfnt::is_single_font(bytes)) return nullptr;
  auto font = sfnt::Font::parse(bytes);
  if (!font) return nullptr;
  auto cmap = font->unicode_cmap(false);
  if (!cmap) return nullptr;
  auto family = sfnt::name_of(bytes, 16);
  auto style = family ? sfnt::name_of(bytes, 17) : std::nullopt;
  if (!family) {
    family = sfnt::name_of(bytes, 1);
    style = sfnt::name_of(bytes, 2);
  }
  if (!family) return nullptr;
  auto entry = std::make_unique<Entry>();
  entry->family = std::move(*family);
  entry->style = style ? std::move(*style) : std::string("Regular");
  for (const auto& probe : kProbes) {
    const bool all = std::ranges::all_of(probe.chars, [&](char32_t ch) { return font->lookup(*cmap, ch) != 0; });
    if (all) entry->scripts.push_back(probe.tag);
  }
  entry->face = WeftFont{entry->family, entry->style, entry->scripts, bytes};
  return entry;
}

struct Catalogue {
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<const WeftFont*> faces;
};

const Catalogue& catalogue() {
  static const Catalogue built = [] {
    Catalogue c;
    for (const auto& file : files()) {
      if (auto entry = read_entry(file.bytes)) c.entries.push_back(std::move(entry));
    }
    // Mincho first: the Japanese document face of record is a Mincho one,
    // whatever the file names sort as.
    std::ranges::stable_partition(c.entries, [](const auto& e) { return contains(e->family, "Mincho"); });
    for (const auto& e : c.entries) c.faces.push_back(&e->face);
    return c;
  }();
  return built;
}

bool has_script(const WeftFont& face, std::string_view script) {
  return std::ranges::find(face.scripts, script) != face.scripts.end();
}

}  // namespace

std::span<const WeftFont* const> faces() { return catalogue().faces; }

const WeftFont* face_for_script(std::string_view script) {
  const WeftFont* best = nullptr;
  int best_rank = 0;
  for (const WeftFont* face : faces()) {
    if (!has_script(*face, script)) continue;
    const int rank = (contains(face->family, "Sans") ? 0 : 2) + (face->style == "Regular" ? 0 : 1);
    if (!best || rank < best_rank) {
      best = face;
      best_rank = rank;
    }
  }
  return best;
}

}  // namespace quarn_fonts::weft::collection
