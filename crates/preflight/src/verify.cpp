/*
 * Checks a document against PDF/A-2b or PDF/A-3b and returns the breaches as a list of issues.
 * verify() looks at the metadata, encryption, colour, catalog and pages first, then goes once over
 * the listed objects and hands them to the annotation, font and stream checks by what their
 * dictionaries contain. The checks report through one Findings object, which drops repeats, and
 * take their wording from the Rule constants. Objects reached by reference are mostly judged when
 * the walk meets them, so the helpers search only what is written in place.
 */
#include "quarn_preflight/verify.hpp"

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_preflight/probes.hpp"
#include "quarn_preflight/xmp.hpp"

namespace quarn_preflight {

std::string name(Level level) { return std::string("PDF/A-") + part_digit(level) + "b"; }

// Case, spaces, hyphens and slashes don't matter: "PDF/A-2b" folds to "pdfa2b" and "A 2B" to
// "a2b". Other conformance letters, as in "2a", give no level.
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

// Replaces the first {} only, so braces inside the detail are left as they are. Without a detail
// the text stays unchanged.
void fill(std::string& text, const std::optional<std::string>& detail) {
  if (!detail) return;
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, *detail);
}

// text is a template in which {} takes the detail, and it is also the key handed to a translator,
// so rewording one changes what translations are looked up by. fixable is the default, which add()
// lets a caller override.
struct Rule {
  std::string_view clause;
  std::string_view text;
  bool fixable;
};

constexpr Rule kNoXmp{"6.6.2.1", "The document has no XMP metadata", true};
constexpr Rule kNotIdentified{"6.6.4", "The metadata doesn't identify the file as {}", true};
constexpr Rule kTitlesDiffer{"6.6.3", "The title in the metadata and the document information differ", true};
constexpr Rule kEncrypted{"6.1.3", "The document is encrypted", true};
constexpr Rule kDeviceColourNoIntent{"6.2.3", "Device colour is used, but there is no PDF/A output intent", true};
constexpr Rule kCmykNeedsIntent{"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", false};
constexpr Rule kIntentNotCmyk{"6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", false};
constexpr Rule kIntentNotRgb{"6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile", false};
constexpr Rule kDocumentActions{"6.5.2", "The document has additional actions (/AA)", true};
constexpr Rule kDocumentScript{"6.5.1", "The document has document-level JavaScript", true};
constexpr Rule kNeedAppearances{"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", true};
constexpr Rule kPageActions{"6.5.2", "Page {} has additional actions", true};
constexpr Rule kForbiddenAction{"6.5.1", "A {} action isn't allowed", true};
constexpr Rule kForbiddenAnnotation{"6.3.1", "{} annotations aren't allowed", true};
constexpr Rule kNotPrinted{"6.3.2", "A {} annotation isn't set to print, or is hidden", true};
constexpr Rule kNoAppearance{"6.3.3", "A {} annotation has no appearance stream", false};
constexpr Rule kAnnotationActions{"6.5.2", "A {} annotation has additional actions", true};
constexpr Rule kFieldActions{"6.5.2", "A form field has additional actions", true};
constexpr Rule kFontNotEmbedded{"6.2.11.4", "The font {} isn't embedded", false};
constexpr Rule kUnnamedFontNotEmbedded{"6.2.11.4", "A font isn't embedded", false};
constexpr Rule kLzw{"6.1.7.2", "A stream uses LZW compression", false};
constexpr Rule kExternalStream{"6.1.7.1", "A stream refers to an external file", false};
constexpr Rule kPostScript{"6.2.9", "PostScript XObjects aren't allowed", false};
constexpr Rule kInterpolated{"6.2.8", "An image asks to be interpolated", true};
constexpr Rule kAlternates{"6.2.8", "An image has alternates or OPI information", true};
constexpr Rule kNoRelationship{"6.8", "An embedded file has no AFRelationship", true};
constexpr Rule kEmbeddedFile{"6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", false};

// Collects issues in the order they are added. Clause, finished message and page together identify
// a finding, so the same breach on two pages is kept twice, while two unnamed fonts without a page
// give one issue.
class Findings {
 public:
  void add(const Rule& rule, std::optional<std::string> detail = std::nullopt,
           std::optional<std::size_t> page = std::nullopt, std::optional<bool> fixable = std::nullopt) {
    Issue issue;
    issue.clause = rule.clause;
    issue.template_text = rule.text;
    issue.message = std::string(rule.text);
    // The message has to be filled before detail is moved into the issue below.
    fill(issue.message, detail);
    issue.detail = std::move(detail);
    issue.page = page;
    issue.fixable = fixable.value_or(rule.fixable);
    // The same finding from many objects is said once.
    if (!seen_.emplace(std::string(issue.clause), issue.message, issue.page).second) return;
    list_.push_back(std::move(issue));
  }
  // Empties the collection, so it is called once, at the end.
  std::vector<Issue> take() { return std::move(list_); }

 private:
  std::vector<Issue> list_;
  std::set<std::tuple<std::string, std::string, std::optional<std::size_t>>> seen_;
};

std::optional<std::string_view> direct_name(const Dict& d, std::string_view key) { return d.name(key); }

namespace held = quarn_cos::held;

// The dictionary of an object the caller holds, a stream's own included.
const Dict* dict_of(const ObjectPtr& object) { return object ? object->dict_or_stream_dict() : nullptr; }

// A Type name settles the question. Without one, S alone isn't enough, because structure elements
// have it too; these are told apart by having both P and K.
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
    // Below 9e15 a double holds whole numbers exactly and the cast can't overflow: 4.0 gives 4,
    // 4.5 gives nothing.
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

// Corners may come in either order, and widths and heights below 1e-6 count as zero: [10 10 10 10]
// is of zero size. A missing Rect, or one without exactly four numbers, isn't, so the annotation
// still needs an appearance.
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
    out.add(kForbiddenAnnotation, detail, page);
    return false;
  }
  if (s != "Popup") {
    auto flags = whole(d.get("F"));
    // The bit of value 4 must be set and those of values 1, 2 and 32 clear; other bits are
    // ignored. 68 & 0x27 is 4 and passes, 6 & 0x27 is 6 and is reported, as is a missing F.
    if (!flags || (*flags & 0x27) != 4) out.add(kNotPrinted, detail, page);
  }
  auto appearance = held::dict_entry(document, d, "AP");
  const bool has_appearance = appearance && appearance->contains("N");
  // Links, popups and annotations of zero size may go without an appearance; the others need an N
  // entry in AP.
  if (!has_appearance && s != "Link" && s != "Popup" && !zero_size_rect(document, d)) out.add(kNoAppearance, detail, page);
  if (d.contains("AA")) out.add(kAnnotationActions, detail, page);
  return true;
}

// Type 3 fonts draw their glyphs with content streams and have no font program to embed. A Type0
// font has its descriptor on its descendant, so the first DescendantFonts entry is looked up; with
// no descriptor to be found, the font counts as not embedded.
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
    out.add(kFontNotEmbedded, base);
  } else {
    out.add(kUnnamedFontNotEmbedded);
  }
}

// A font written in place in a /Font resource dictionary is no object of its
// own, so the walk over the objects never meets it: each object's own
// values are searched for such dictionaries (a dictionary of fonts kept as
// an object of its own is read once, however many resources name it).
constexpr int kMaxInPlaceDepth = 32;

// Fonts given by reference are skipped, since the walk in verify() meets them as objects.
void check_fonts_in(const Document& document, const Dict& fonts, Findings& out) {
  for (const auto& [key, value] : fonts)
    if (const Dict* font = value.as_dict()) check_font(document, *font, out);
}

// Goes down through arrays and dictionaries written in place, without following references except
// that of a Font entry. font_lists must be the same set for the whole document, or a shared font
// dictionary would be read again for each resource that names it.
void check_fonts_in_place(const Document& document, const Object& value, int depth,
                          std::unordered_set<ObjRef>& font_lists, Findings& out) {
  if (depth > kMaxInPlaceDepth) return;
  if (const auto* list = value.as_array()) {
    for (const auto& item : *list)
      if (item.as_array() || item.as_dict()) check_fonts_in_place(document, item, depth + 1, font_lists, out);
    return;
  }
  const Dict* d = value.dict_or_stream_dict();
  if (!d) return;
  for (const auto& [key, item] : *d) {
    if (key == "Font") {
      // An extended graphics state's /Font is an array, never a dictionary.
      if (const Dict* fonts = item.as_dict()) {
        check_fonts_in(document, *fonts, out);
      } else if (const auto ref = item.as_ref(); ref && font_lists.insert(*ref).second) {
        if (auto fonts = held::dict_entry(document, *d, "Font")) check_fonts_in(document, *fonts, out);
      }
      continue;
    }
    if (item.as_array() || item.as_dict()) check_fonts_in_place(document, item, depth + 1, font_lists, out);
  }
}

void check_stream(const Document& document, const Dict& d, std::optional<std::string_view> subtype, Findings& out) {
  auto filter = held::entry(document, d, "Filter");
  bool lzw = false;
  if (filter) {
    if (auto n = filter->as_name()) {
      // Filter may be a single name or an array of them; LZW anywhere in the array is enough.
      lzw = *n == "LZWDecode";
    } else if (const auto* list = filter->as_array()) {
      for (const auto& item : *list)
        if (auto n = item.as_name(); n && *n == "LZWDecode") lzw = true;
    }
  }
  if (lzw) out.add(kLzw);
  if (d.contains("F") || d.contains("FFilter")) out.add(kExternalStream);
  if (subtype && *subtype == "PS") out.add(kPostScript);
  if (subtype && *subtype == "Image") {
    // Comparing with true also rules out a value that isn't a boolean.
    if (const Object* i = d.get("Interpolate"); i && i->as_bool() == true) out.add(kInterpolated);
    if (d.contains("Alternates") || d.contains("OPI")) out.add(kAlternates);
  }
}

}  // namespace

// Translation comes before filling, because the translator knows the template and not the finished
// message. A translation without {} is returned without the detail.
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
    out.add(kNoXmp);
  } else {
    auto part = xmp::identifier(*packet, xmp::kPdfaIdNs, "part");
    auto conformance = xmp::identifier(*packet, xmp::kPdfaIdNs, "conformance");
    std::string upper;
    if (conformance)
      for (char c : *conformance) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Stricter than the reading in xmp_levels(): the part must be the one digit exactly, so "+2"
    // doesn't identify the file here. The conformance may be "b" or "B".
    const bool identified = part && part->size() == 1 && (*part)[0] == part_digit(level) && conformance && upper == "B";
    if (!identified) out.add(kNotIdentified, name(level));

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
    if (info_title && xmp_title && xmp::unescape(xmp::esc(*info_title)) != *xmp_title) out.add(kTitlesDiffer);
  }

  if (document.trailer.contains("Encrypt")) out.add(kEncrypted);

  // Keeps the objects held until the end; the dictionary pointers used in the last loop point into
  // them.
  const auto listed = objects(document);
  const DeviceColour colour = uses_device_colour(document, listed);
  const IntentProfile profile = pdfa_intent_profile(document);
  if (profile.present) {
    // A Default colour space of the same family excuses a mismatch. With a three-component
    // profile, DeviceRGB passes and DeviceCMYK is reported unless DefaultCMYK was seen; an unknown
    // count fails both tests. Gray isn't tested against the profile.
    if (colour.cmyk && !colour.default_cmyk && profile.components != 4) out.add(kIntentNotCmyk);
    if (colour.rgb && !colour.default_rgb && profile.components != 3) out.add(kIntentNotRgb);
  } else {
    // Without an intent the Default colour spaces are not weighed: the
    // conversion adds the intent, and a CMYK one it cannot add.
    if (colour.gray || colour.rgb || colour.cmyk)
      out.add(kDeviceColourNoIntent, std::nullopt, std::nullopt, !colour.cmyk);
    // Comes on top of the finding above, which for CMYK was marked as not fixable although its
    // rule says otherwise.
    if (colour.cmyk) out.add(kCmykNeedsIntent);
  }

  if (cat.contains("AA")) out.add(kDocumentActions);
  if (auto names = held::dict_entry(document, cat, "Names"); names && names->contains("JavaScript")) out.add(kDocumentScript);
  if (auto form = held::dict_entry(document, cat, "AcroForm")) {
    if (const Object* need = form->get("NeedAppearances"); need && need->as_bool() == true) out.add(kNeedAppearances);
  }

  const auto pages = quarn_model::page_refs(document).pages;
  // Built before the object walk, where an annotation is met without its page. emplace keeps the
  // first page when several list the same annotation.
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
    // The text counts pages from 1 and the issue's page field from 0: the first page gives "Page
    // 1" with page 0.
    if (page && page->contains("AA")) out.add(kPageActions, std::to_string(i + 1), i);
  }

  std::unordered_set<ObjRef> font_lists;
  for (const auto& item : listed) {
    const Dict* d = dict_of(item.object);
    if (!d) continue;
    check_fonts_in_place(document, *item.object, 0, font_lists, out);
    const auto type = direct_name(*d, "Type");
    const auto subtype = direct_name(*d, "Subtype");

    // Actions: the object itself, and actions stored directly in it; an
    // action in an object of its own is examined where it stands.
    std::vector<const Dict*> actions;
    // These pointers stay valid because listed holds the object. The same chain may be reached
    // from several objects, and Findings then drops the repeats.
    if (is_action(*d)) actions.push_back(d);
    for (std::string_view key : {"A", "OpenAction"}) {
      const Object* value = d->get(key);
      if (const Dict* a = value ? value->dict_or_stream_dict() : nullptr) actions.push_back(a);
    }
    for (const Dict* a : actions) {
      if (auto found = chain_forbidden(document, *a)) out.add(kForbiddenAction, std::move(found));
    }

    // Type may be left out, so a dictionary with Subtype, Rect and P is taken for an annotation as
    // well.
    const bool annotation =
        (type && *type == "Annot") || (!(type && *type == "Annot") && subtype && d->contains("Rect") && d->contains("P"));
    if (annotation) {
      std::optional<std::size_t> page;
      if (auto it = annot_page.find(item.ref); it != annot_page.end()) page = it->second;
      // Skips the field, font, stream and file checks for a forbidden kind; its fonts and actions
      // have been looked at by now.
      if (!check_annotation(document, *d, page, out)) continue;
    }

    // A field merged with its widget and typed Annot has had its AA reported by
    // check_annotation(), so it isn't reported again as a field.
    if (d->contains("FT") && d->contains("AA") && !(type && *type == "Annot")) out.add(kFieldActions);

    // Catches fonts that are objects of their own, typed or known by Subtype and BaseFont. Those
    // written in place were handled by check_fonts_in_place().
    if ((type && *type == "Font") || (!(type && *type == "Font") && subtype && d->contains("BaseFont")))
      check_font(document, *d, out);

    if (item.object->is_stream()) check_stream(document, *d, subtype, out);

    if (type && *type == "Filespec" && d->contains("EF")) {
      // At A3b an embedded file only needs its AFRelationship; at A2b the presence of EF is
      // reported in itself, without opening the file.
      if (level == Level::A3b) {
        if (!d->contains("AFRelationship")) out.add(kNoRelationship);
      } else {
        out.add(kEmbeddedFile);
      }
    }
  }
  return out.take();
}

}  // namespace quarn_preflight
