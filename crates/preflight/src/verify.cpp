#include "quarn_preflight/verify.hpp"

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "quarn_cos/held.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_preflight/probes.hpp"
#include "quarn_preflight/xmp.hpp"

namespace quarn_preflight {

std::string name(Level level) { return std::string("PDF/A-") + part_digit(level) + "b"; }

std::optional<Level> level_from_id(std::string_view id) {
  std::string folded;
  for (char c : id) {
    if (c == ' ' || c == '-' || c == '/') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (folded == "2b" || folded == "a2b" || folded == "pdfa2b") return Level::A2b;
  if (folded == "3b" || folded == "a3b" || folded == "pdfa3b") return Level::A3b;
  return std::nullopt;
}

namespace {

void fill(std::string& text, const std::optional<std::string>& detail) {
  if (!detail) return;
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, *detail);
}

struct Rule {
  std::string_view clause;
  std::string_view text;
  bool fixable;
};

constexpr Rule R1{"6.6.2.1", "The document has no XMP metadata", true};
constexpr Rule R2{"6.6.4", "The metadata doesn't identify the file as {}", true};
constexpr Rule R3{"6.6.3", "The title in the metadata and the document information differ", true};
constexpr Rule R4{"6.1.3", "The document is encrypted", true};
constexpr Rule R5{"6.2.3", "Device colour is used, but there is no PDF/A output intent", true};
constexpr Rule R6{"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", false};
constexpr Rule R7{"6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", false};
constexpr Rule R8{"6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile", false};
// All output intents that carry a destination profile must carry the same
// one; conversion cannot choose between them.
constexpr Rule kProfilesDiffer{"6.2.3", "The output intents have different destination profiles", false};
constexpr Rule R9{"6.5.2", "The document has additional actions (/AA)", true};
constexpr Rule R10{"6.5.1", "The document has document-level JavaScript", true};
constexpr Rule R11{"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", true};
constexpr Rule R12{"6.5.2", "Page {} has additional actions", true};
constexpr Rule R13{"6.5.1", "A {} action isn't allowed", true};
constexpr Rule R14{"6.3.1", "{} annotations aren't allowed", true};
constexpr Rule R15{"6.3.2", "A {} annotation isn't set to print, or is hidden", true};
constexpr Rule R16{"6.3.3", "A {} annotation has no appearance stream", false};
constexpr Rule R17{"6.5.2", "A {} annotation has additional actions", true};
constexpr Rule R18{"6.5.2", "A form field has additional actions", true};
constexpr Rule R19{"6.2.11.4", "The font {} isn't embedded", false};
constexpr Rule R20{"6.2.11.4", "A font isn't embedded", false};
constexpr Rule R21{"6.1.7.2", "A stream uses LZW compression", false};
constexpr Rule R22{"6.1.7.1", "A stream refers to an external file", false};
constexpr Rule R23{"6.2.9", "PostScript XObjects aren't allowed", false};
constexpr Rule R24{"6.2.8", "An image asks to be interpolated", true};
constexpr Rule R25{"6.2.8", "An image has alternates or OPI information", true};
constexpr Rule R26{"6.8", "An embedded file has no AFRelationship", true};
constexpr Rule R27{"6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", false};

class Findings {
 public:
  void add(const Rule& rule, std::optional<std::string> detail = std::nullopt,
           std::optional<std::size_t> page = std::nullopt, std::optional<bool> fixable = std::nullopt) {
    Issue issue;
    issue.clause = rule.clause;
    issue.template_text = rule.text;
    issue.message = std::string(rule.text);
    fill(issue.message, detail);
    issue.detail = std::move(detail);
    issue.page = page;
    issue.fixable = fixable.value_or(rule.fixable);
    // The same finding from many objects is said once.
    if (!seen_.emplace(std::string(issue.clause), issue.message, issue.page).second) return;
    list_.push_back(std::move(issue));
  }
  std::vector<Issue> take() { return std::move(list_); }

 private:
  std::vector<Issue> list_;
  std::set<std::tuple<std::string, std::string, std::optional<std::size_t>>> seen_;
};

std::optional<std::string_view> direct_name(const Dict& d, std::string_view key) { return d.name(key); }

namespace held = quarn_cos::held;

// The dictionary of an object the caller holds, a stream's own included.
const Dict* dict_of(const ObjectPtr& object) { return object ? object->dict_or_stream_dict() : nullptr; }

bool is_action(const Dict& d) {
  if (!d.contains("S")) return false;
  const Object* type = d.get("Type");
  if (type && type->as_name()) return *type->as_name() == "Action";
  return !(d.contains("P") && d.contains("K"));
}

// The value of an integer-valued entry stored directly: an integer, or a
// whole finite real.
std::optional<std::int64_t> whole(const Object* value) {
  if (!value) return std::nullopt;
  if (value->kind() == Object::Kind::Integer) return value->as_int();
  if (value->kind() == Object::Kind::Real) {
    const double v = *value->as_f64();
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

bool zero_size_rect(const Document& document, const Dict& annot) {
  auto list = held::array_entry(document, annot, "Rect");
  if (!list) return false;
  std::vector<double> numbers;
  for (const auto& item : *list) {
    auto v = document.resolve(item);
    if (!v) continue;
    if (v->kind() == Object::Kind::Integer || v->kind() == Object::Kind::Real) numbers.push_back(*v->as_f64());
  }
  return numbers.size() == 4 && std::abs(numbers[2] - numbers[0]) < 1e-6 && std::abs(numbers[3] - numbers[1]) < 1e-6;
}

// False when the annotation is of a kind PDF/A forbids outright: nothing
// more about the object is worth saying.
bool check_annotation(const Document& document, const Dict& d, std::optional<std::size_t> page, Findings& out) {
  const auto subtype = direct_name(d, "Subtype");
  const std::string detail = subtype ? quarn_platform::utf8::lossy(*subtype) : std::string();
  const std::string_view s = subtype.value_or("");
  if (s == "3D" || s == "Sound" || s == "Movie" || s == "Screen" || s == "RichMedia") {
    out.add(R14, detail, page);
    return false;
  }
  if (s != "Popup") {
    auto flags = whole(d.get("F"));
    if (!flags || (*flags & 0x27) != 4) out.add(R15, detail, page);
  }
  auto appearance = held::dict_entry(document, d, "AP");
  const bool has_appearance = appearance && appearance->contains("N");
  if (!has_appearance && s != "Link" && s != "Popup" && !zero_size_rect(document, d)) out.add(R16, detail, page);
  if (d.contains("AA")) out.add(R17, detail, page);
  return true;
}

void check_font(const Document& document, const Dict& d, Findings& out) {
  const auto subtype = direct_name(d, "Subtype");
  if (subtype && *subtype == "Type3") return;
  std::optional<std::string> base;
  if (const Object* b = d.get("BaseFont"); b && b->as_name()) base = quarn_platform::utf8::lossy(*b->as_name());
  held::HeldDict desc;
  if (subtype && *subtype == "Type0") {
    auto list = held::array_entry(document, d, "DescendantFonts");
    if (list && !list->empty()) {
      auto descendant = held::dict_in_place(document, list->front());
      if (descendant) desc = held::dict_entry(document, *descendant, "FontDescriptor");
    }
  } else {
    desc = held::dict_entry(document, d, "FontDescriptor");
  }
  const bool embedded =
      desc && (desc->contains("FontFile") || desc->contains("FontFile2") || desc->contains("FontFile3"));
  if (embedded) return;
  if (base) {
    out.add(R19, base);
  } else {
    out.add(R20);
  }
}

void check_stream(const Document& document, const Dict& d, std::optional<std::string_view> subtype, Findings& out) {
  auto filter = held::entry(document, d, "Filter");
  bool lzw = false;
  if (filter) {
    if (auto n = filter->as_name()) {
      lzw = *n == "LZWDecode";
    } else if (const auto* list = filter->as_array()) {
      for (const auto& item : *list)
        if (auto n = item.as_name(); n && *n == "LZWDecode") lzw = true;
    }
  }
  if (lzw) out.add(R21);
  if (d.contains("F") || d.contains("FFilter")) out.add(R22);
  if (subtype && *subtype == "PS") out.add(R23);
  if (subtype && *subtype == "Image") {
    if (const Object* i = d.get("Interpolate"); i && i->as_bool() == true) out.add(R24);
    if (d.contains("Alternates") || d.contains("OPI")) out.add(R25);
  }
}

}  // namespace

std::string Issue::said(const std::function<std::string(std::string_view)>& translate) const {
  std::string text = translate(template_text);
  fill(text, detail);
  return text;
}

std::vector<Issue> verify(const Document& document, Level level) {
  Findings out;
  const Dict cat = catalog(document);
  const auto packet = metadata(document);

  if (!packet) {
    out.add(R1);
  } else {
    auto part = xmp::identifier(*packet, xmp::kPdfaIdNs, "part");
    auto conformance = xmp::identifier(*packet, xmp::kPdfaIdNs, "conformance");
    std::string upper;
    if (conformance)
      for (char c : *conformance) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    const bool identified = part && part->size() == 1 && (*part)[0] == part_digit(level) && conformance && upper == "B";
    if (!identified) out.add(R2, name(level));

    std::optional<std::string> info_title = xmp::info(document, "Title");
    // info() leaves out an empty title; an empty /Title still differs from
    // a non-empty XMP title.
    if (!info_title) {
      auto dict = held::dict_entry(document, document.trailer, "Info");
      auto title = held::entry(document, dict.get(), "Title");
      if (title && title->as_string()) info_title = std::string();
    }
    auto xmp_title = xmp::value(*packet, "dc:title");
    // XMP cannot carry every character a PDF string can (control
    // characters): the title is compared as a packet can hold it, so the
    // packet conversion writes satisfies the rule.
    if (info_title && xmp_title && xmp::unescape(xmp::esc(*info_title)) != *xmp_title) out.add(R3);
  }

  if (document.trailer.contains("Encrypt")) out.add(R4);

  const auto listed = objects(document);
  const DeviceColour colour = uses_device_colour(document, listed);
  const IntentProfile profile = pdfa_intent_profile(document);
  if (profile.present) {
    if (colour.cmyk && !colour.default_cmyk && profile.components != 4) out.add(R7);
    if (colour.rgb && !colour.default_rgb && profile.components != 3) out.add(R8);
  } else if (colour.gray || colour.rgb || colour.cmyk) {
    out.add(R5, std::nullopt, std::nullopt, !colour.cmyk);
    if (colour.cmyk) out.add(R6);
  }

  if (auto intents = held::array_entry(document, cat, "OutputIntents")) {
    std::optional<Object> first;
    for (const auto& item : *intents) {
      auto intent = held::dict_in_place(document, item);
      const Object* profile = intent ? intent->get("DestOutputProfile") : nullptr;
      if (!profile) continue;
      if (!first) {
        first = *profile;
      } else if (!(*first == *profile)) {
        out.add(kProfilesDiffer);
        break;
      }
    }
  }

  if (cat.contains("AA")) out.add(R9);
  if (auto names = held::dict_entry(document, cat, "Names"); names && names->contains("JavaScript")) out.add(R10);
  if (auto form = held::dict_entry(document, cat, "AcroForm")) {
    if (const Object* need = form->get("NeedAppearances"); need && need->as_bool() == true) out.add(R11);
  }

  const auto pages = quarn_model::page_refs(document).pages;
  std::unordered_map<ObjRef, std::size_t> annot_page;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto page = held::dict_of(document.get(pages[i]));
    if (!page) continue;
    if (auto list = held::array_entry(document, *page, "Annots")) {
      for (const auto& item : *list)
        if (item.is_ref()) annot_page.emplace(*item.as_ref(), i);
    }
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto page = held::dict_of(document.get(pages[i]));
    if (page && page->contains("AA")) out.add(R12, std::to_string(i + 1), i);
  }

  for (const auto& item : listed) {
    const Dict* d = dict_of(item.object);
    if (!d) continue;
    const auto type = direct_name(*d, "Type");
    const auto subtype = direct_name(*d, "Subtype");

    // Actions: the object itself, and actions stored directly in it; an
    // action in an object of its own is examined where it stands.
    std::vector<const Dict*> actions;
    if (is_action(*d)) actions.push_back(d);
    for (std::string_view key : {"A", "OpenAction"}) {
      const Object* value = d->get(key);
      if (const Dict* a = value ? value->dict_or_stream_dict() : nullptr) actions.push_back(a);
    }
    for (const Dict* a : actions) {
      if (auto found = chain_forbidden(document, *a)) out.add(R13, std::move(found));
    }

    const bool annotation =
        (type && *type == "Annot") || (!(type && *type == "Annot") && subtype && d->contains("Rect") && d->contains("P"));
    if (annotation) {
      std::optional<std::size_t> page;
      if (auto it = annot_page.find(item.ref); it != annot_page.end()) page = it->second;
      if (!check_annotation(document, *d, page, out)) continue;
    }

    if (d->contains("FT") && d->contains("AA") && !(type && *type == "Annot")) out.add(R18);

    if ((type && *type == "Font") || (!(type && *type == "Font") && subtype && d->contains("BaseFont")))
      check_font(document, *d, out);

    if (item.object->is_stream()) check_stream(document, *d, subtype, out);

    if (type && *type == "Filespec" && d->contains("EF")) {
      if (level == Level::A3b) {
        if (!d->contains("AFRelationship")) out.add(R26);
      } else {
        out.add(R27);
      }
    }
  }
  return out.take();
}

}  // namespace quarn_preflight
