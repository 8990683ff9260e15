// The font report (with what stands in for fonts that are not embedded) and
// the document-level embedded files.

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "inspect/text_util.hpp"
#include "quarn_fonts/fallback.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_render::inspect::core {

namespace {

// The codes come from the call to fallback::substitute in read_fonts. A code outside 1 to 6 gives
// no text, so the font is then listed without a reason.
std::optional<std::string> reason_text(std::uint8_t code) {
  switch (code) {
    case 1: return "names one of the standard 14 fonts, or a well-known alias of one, whose metrics are exact";
    case 2:
      // The sentence as users have always seen it, the run of spaces included.
      return "not embedded and not a known family, but its name hints at one (Serif, Roman or Mono),"
             "                  so the nearest standard-14 face was chosen from that hint";
    case 3: return "this exact family is available, so no other family was chosen";
    case 4: return "substituted by a face for the script the font declares";
    case 5:
      return "no licensed face is available for the script this font declares, so nothing is drawn for it rather "
             "than the wrong glyphs";
    case 6:
      return "not embedded and not a known family, so the nearest standard-14 face was chosen by its descriptor "
             "flags";
    default: return std::nullopt;
  }
}

// Holds for exactly six capitals A to Z, a plus sign and at least one character more: "ABCDEF+Foo"
// passes, while "ABCDEF+" has only 7 characters and fails. That lower bound means the name left
// after cutting the tag is not empty.
bool is_subset_tag(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The stream whose size the listing gives: /F, else /UF. Reading the bytes
// back prefers /UF, so the two differ only where /UF and /F name different
// streams.
const Object* embedded_entry(const Dict& ef) {
  const Object* f = ef.get("F");
  return f ? f : ef.get("UF");
}
// The result points into the dictionary passed in, so a temporary is refused at compile time: its
// entries would be gone before the pointer was used.
const Object* embedded_entry(const Dict&& ef) = delete;

}  // namespace

// Goes through the fonts page by page and keeps one entry for each combination of stripped name,
// subtype and embedded state. The first font met for a combination supplies the encoding, subset
// mark and the rest, and later ones are dropped.
void Inspector::read_fonts(DocInfo& info) const {
  std::vector<model::FontInfo> report;
  std::set<std::tuple<std::string, std::string, bool>> seen;
  for (const auto& page : pages_) {
    auto fonts = structure_.get_page_fonts(page);
    // A page whose fonts can't be fetched is passed over; the other pages still contribute.
    if (!fonts) continue;
    for (const auto& [resource, font] : *fonts) {
      model::FontInfo fi;
      std::string base = "(unnamed)";
      if (const Object* bf = font->get("BaseFont"))
        if (auto n = bf->as_name()) base = detail::utf8_lossy(*n);
      fi.subset = is_subset_tag(base);
      // Cutting the 7 characters of the tag lets differently tagged subsets share one entry:
      // "ABCDEF+Foo" and "GHIJKL+Foo" both become "Foo".
      fi.name = fi.subset ? base.substr(7) : base;
      fi.subtype = name(*font, "Subtype").value_or("");
      if (const Object* enc = font->get("Encoding")) {
        const Object& e = resolve(*enc);
        if (e.is_stream()) fi.encoding = "Embedded CMap";
        else if (e.is_dict()) fi.encoding = "Custom";
        else if (auto n = e.as_name()) fi.encoding = detail::utf8_lossy(*n);
      }
      // A composite font keeps its descriptor and its character collection in its descendant, so
      // the first one is looked up here and used below for both.
      const Dict* descendant = nullptr;
      if (const Object* df = font->get("DescendantFonts"))
        if (const auto* arr = resolve(*df).as_array(); arr && !arr->empty()) descendant = dict((*arr)[0]);
      const Dict* descriptor = dict_entry(*font, "FontDescriptor");
      if (!descriptor && descendant) descriptor = dict_entry(*descendant, "FontDescriptor");
      // A Type3 font defines its glyphs in the font itself, so it counts as embedded without any
      // font file entry.
      if (fi.subtype == "Type3") fi.embedded = true;
      else if (descriptor)
        fi.embedded = descriptor->contains("FontFile") || descriptor->contains("FontFile2") ||
                      descriptor->contains("FontFile3");
      // Only the low 32 bits are kept, so a /Flags of -1 becomes 0xFFFFFFFF. A missing or
      // non-integer value leaves 0.
      std::uint32_t flags = 0;
      if (descriptor)
        if (const Object* fl = descriptor->get("Flags"))
          if (const Object& fo = resolve(*fl); fo.kind() == Object::Kind::Integer)
            flags = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*fo.as_int()) & 0xFFFFFFFFu);
      std::optional<std::string> ordering;
      if (descendant)
        if (const Dict* csi = dict_entry(*descendant, "CIDSystemInfo")) ordering = text(*csi, "Ordering");

      // This has to follow the steps above, since the choice is made from the name without its
      // tag, the flags and the embedded state. The view into ordering is valid because the string
      // outlives the call.
      const auto [sub, code] = quarn_fonts::fallback::substitute(
          fi.name, ordering ? std::optional<std::string_view>(*ordering) : std::nullopt, flags, fi.embedded);
      if (const auto* st = std::get_if<quarn_fonts::fallback::Standard>(&sub.kind()))
        fi.substitute = std::string(quarn_fonts::std14_metrics::BASE_FONTS[st->font.index()]);
      else if (const auto* face = std::get_if<quarn_fonts::fallback::Face>(&sub.kind()); face && face->face)
        fi.substitute = fmt::format("{} {}", face->face->family, face->face->style);
      fi.reason = reason_text(code);

      // The key copies its strings, and has to be built before fi is moved into the report.
      if (!seen.emplace(fi.name, fi.subtype, fi.embedded).second) continue;
      report.push_back(std::move(fi));
    }
  }
  // Stability keeps fonts of equal name, such as an embedded and a non-embedded one, in the order
  // the pages gave them.
  std::stable_sort(report.begin(), report.end(),
                   [](const model::FontInfo& a, const model::FontInfo& b) { return a.name < b.name; });
  info.fonts = std::move(report);
}

// The caller's budget is drawn down by the name tree walk and by the texts read here, so a file
// with many long names can't make the list grow without limit. An entry whose value is no
// dictionary is still listed, without a size or description.
void Inspector::read_embedded_files(const Dict& catalog, DocInfo& info, std::uint64_t& budget) const {
  const Dict* names = dict_entry(catalog, "Names");
  if (!names) return;
  navigation::NameTreeSeen seen;
  const Object* files_entry = names->get("EmbeddedFiles");
  if (const Dict* files = files_entry ? name_tree_node(*files_entry, seen) : nullptr) {
    for (const auto& [key, value] : name_tree(*files, seen, 0, budget)) {
      model::Attachment att;
      // The tree key is kept as the source even when the name shown comes from the file
      // specification.
      att.source.value = model::AttachmentSource::Named{key};
      std::optional<std::string> file_name;
      if (const Dict* spec = dict(*value)) {
        if (const Dict* ef = dict_entry(*spec, "EF"))
          if (const Object* entry = embedded_entry(*ef))
            if (const auto* s = resolve(*entry).as_stream()) {
              // A declared size counts only if it is a non-negative integer. Otherwise the stored
              // length of the stream is given, which for a filtered stream is its encoded length.
              std::optional<std::uint64_t> size;
              if (const Dict* params = dict_entry(s->dict, "Params"))
                if (const Object* sz = params->get("Size"))
                  if (const Object& so = resolve(*sz); so.kind() == Object::Kind::Integer && *so.as_int() >= 0)
                    size = static_cast<std::uint64_t>(*so.as_int());
              att.size = size ? *size : s->data.size();
            }
        file_name = budgeted_text(*spec, "UF", budget);
        if (!file_name) file_name = budgeted_text(*spec, "F", budget);
        att.description = budgeted_text(*spec, "Desc", budget);
      }
      if (file_name) {
        att.name = std::move(*file_name);
      } else if (budget >= key.size()) {
        // The key is paid for before it is copied. With 10 bytes left, a 12-byte key yields
        // "attachment" and leaves the 10 for a shorter key later on.
        budget -= key.size();
        att.name = key;
      } else {
        att.name = "attachment";
      }
      info.attachments.push_back(std::move(att));
    }
  }
  // The flag is only ever raised here, so what other readers found is kept.
  if (names->contains("JavaScript")) info.has_javascript = true;
}

}  // namespace quarn_render::inspect::core
