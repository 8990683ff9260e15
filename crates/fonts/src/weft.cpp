#include "quarn_fonts/weft.hpp"

#include "builtin_data.hpp"
#include "weft_collection.hpp"

namespace quarn_fonts::weft {

namespace {

constexpr std::string_view kLatinScripts[] = {"Latn", "Cyrl", "Grek"};

bool has_script(const WeftFont& f, std::string_view script) {
  for (auto s : f.scripts) {
    if (s == script) return true;
  }
  return false;
}

}  // namespace

const WeftFont INTER_REGULAR_FACE{"Inter", "Regular", kLatinScripts, builtin::inter_regular()};
const WeftFont INTER_SEMIBOLD_FACE{"Inter", "SemiBold", kLatinScripts, builtin::inter_semibold()};

std::string WeftFont::name() const {
  std::string out(family);
  out += ' ';
  out += style;
  return out;
}

// The faces offered for other scripts and searched by family name are those
// of the optional collection a build was made with; without one the list is
// empty and the selection code finds nothing.
std::vector<const WeftFont*> document_faces() {
  const auto catalogue = collection::faces();
  std::vector<const WeftFont*> out;
  for (const auto* f : catalogue) {
    if (has_script(*f, "Jpan") && f->style == "Regular") out.push_back(f);
  }
  for (const auto* f : catalogue) {
    if (has_script(*f, "Jpan") && f->style != "Regular") out.push_back(f);
  }
  return out;
}

const WeftFont* document_japanese_font() {
  auto faces = document_faces();
  return faces.empty() ? nullptr : faces.front();
}

std::vector<const WeftFont*> document_japanese_fonts_for_style(std::string_view) { return document_faces(); }

std::vector<const WeftFont*> document_latin_fonts(bool bold) {
  return {bold ? &INTER_SEMIBOLD_FACE : &INTER_REGULAR_FACE};
}

const WeftFont* document_thai_font() { return collection::face_for_script("Thai"); }
const WeftFont* document_hebrew_font() { return collection::face_for_script("Hebr"); }
std::vector<const WeftFont*> ui_cjk_fonts() { return {}; }
std::vector<const WeftFont*> ui_thai_fonts() { return {}; }

}  // namespace quarn_fonts::weft
