#include "quarn_fonts/weft.hpp"

#include <array>

#include "builtin_data.hpp"

namespace quarn_fonts::weft {

namespace {

constexpr std::string_view kLatinScripts[] = {"Latn", "Cyrl", "Grek"};

// Faces offered for other scripts and searched by family name. None ship
// today; the selection code works on whatever this list holds.
constexpr std::array<const WeftFont*, 0> kDocumentCatalogue{};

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

std::vector<const WeftFont*> document_faces() {
  std::vector<const WeftFont*> out;
  for (const auto* f : kDocumentCatalogue) {
    if (has_script(*f, "Jpan") && f->style == "Regular") out.push_back(f);
  }
  for (const auto* f : kDocumentCatalogue) {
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

const WeftFont* document_thai_font() { return nullptr; }
const WeftFont* document_hebrew_font() { return nullptr; }
std::vector<const WeftFont*> ui_cjk_fonts() { return {}; }
std::vector<const WeftFont*> ui_thai_fonts() { return {}; }

}  // namespace quarn_fonts::weft
