// Rewriting one Type 3 font after the glyph-use scan: the glyph procedures
// nothing shows go, the font's resources shrink to what the rest use, and a
// font left without glyphs keeps an empty glyph table and is unlinked from
// every holder whose content no longer selects it.
// CharProcs, Resources and their categories may be shared with other fonts
// or forms, so the changed object receives a direct copy; the shared
// dictionary stays as it was.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/type3.hpp"

namespace quarn_redact::type3 {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Trims one Type 3 font in place: clean_type3_font drops the glyph procedures missing from the
// shown set, then reads the remaining ones to learn which resource names the font still needs. If
// no procedure remains, strip takes over, emptying the font first and then trying to unlink it
// from each page or form holder. The edits work on copies of dictionaries that are stored back
// under the existing object numbers. Unreadable glyph content is an error, whereas unreadable
// holder content merely leaves the font linked there.
CosError refusal(std::string_view message) {
  return CosError::syntax(std::string(message), 0);
}
std::unexpected<RedactError> fail(CosError error) {
  return std::unexpected(RedactError::cos(std::move(error)));
}

// Replaces the object's dictionary (a stream's dictionary serves) by `edit`
// applied to a copy, stored under the same number.
std::expected<void, RedactError> rewrite(Document& document, ObjRef ref,
                                         const std::function<void(Dict&)>& edit) {
  Object copy = *document.get(ref);
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return fail(CosError::not_dictionary(ref));
  edit(*d);
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return fail(stored.error());
  return {};
}

// Files the resource name an operator uses under its category. Operands that are missing or not
// names add nothing, and neither do operators outside the list below.
void record(UsedInGlyphs& used, const quarn_content::Op& op) {
  auto name_at = [&](std::size_t index) -> std::optional<std::string> {
    if (index >= op.operands.size()) return std::nullopt;
    auto name = op.operands[index].as_name();
    return name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
  };
  auto last = [&]() { return op.operands.empty() ? std::nullopt : name_at(op.operands.size() - 1); };
  std::optional<std::string> name;
  std::set<std::string>* into = nullptr;
  using quarn_content::OpCode;
  const OpCode o = quarn_content::op_code(op.name);
  if (o == OpCode::Do) {
    name = last();
    into = &used.xobjects;
  } else if (o == OpCode::CS || o == OpCode::cs) {
    // Device spaces such as DeviceRGB are recorded as well. That does no harm, as the set only
    // decides which existing entries stay.
    name = name_at(0);
    into = &used.color_spaces;
  } else if (o == OpCode::SCN || o == OpCode::scn) {
    // A pattern name follows any colour components, so the last operand is the one to read: `0.2
    // 0.4 P1 scn` records P1, while `0.5 scn` ends in a number and records nothing.
    name = last();
    into = &used.patterns;
  } else if (o == OpCode::sh) {
    name = last();
    into = &used.shadings;
  } else if (o == OpCode::gs) {
    name = name_at(0);
    into = &used.ext_g_states;
  } else if (o == OpCode::Tf) {
    name = name_at(0);
    into = &used.fonts;
  } else if ((o == OpCode::BDC || o == OpCode::DP) && op.operands.size() >= 2) {
    // The first operand is the tag and the second the property list. A list written inline is a
    // dictionary, not a name, so it needs no resource entry.
    name = name_at(1);
    into = &used.properties;
  }
  if (name && into) into->insert(std::move(*name));
}

// The names the remaining glyph procedures use, with those of the forms and
// Type 3 fonts without resources they draw, which read the same resources.
std::expected<UsedInGlyphs, CosError> used_in_glyphs(const Document& document, const Dict& procs,
                                                     const Dict& resources) {
  UsedInGlyphs used;
  for (const auto& [glyph, value] : procs) {
    auto held = document.resolve(value);
    const auto* stream = held->as_stream();
    // Refusing here matters because a skipped procedure would leave its names out of `used`, and
    // the caller would then delete resources it may need.
    if (!stream)
      return std::unexpected(
          refusal("redaction could not establish safe Type 3 font cleanup: CharProc is not a stream"));
    auto decoded = stream->decoded_within(kStreamDecodeLimit);
    if (!decoded) return std::unexpected(decoded.error());
    auto parsed = quarn_content::parse(std::span<const std::uint8_t>(decoded->data(), decoded->size()));
    // Refused for the same reason: the operator list is not relied on when the parser had to
    // search for an inline image's end.
    if (parsed.searched_images > 0)
      return std::unexpected(refusal("redaction could not fully inspect glyph stream syntax"));
    auto ops =
        interp::prune::with_inherited_ops(document, resources, std::move(parsed.ops),
                                          "redaction could not fully inspect inherited form resources");
    if (!ops) return std::unexpected(ops.error());
    for (const auto& op : *ops) record(used, op);
  }
  return used;
}

// Whether content drawn with `resources` still selects the font with Tf
// (directly, or in forms without resources of their own that it draws).
// What can't be read counts as selecting it: keeping an emptied font is
// harmless, dropping one the content still names is not.
bool still_selected(const Document& document, const Dict& resources, const std::vector<std::string>& content,
                    ObjRef font) {
  // `names` holds views into the keys of `fonts`, so this copy must live, unchanged, until the
  // function returns.
  const Dict fonts = res_dict(document, resources, "Font");
  std::vector<std::string_view> names;
  for (const auto& [name, value] : fonts)
    if (value.as_ref() == font) names.push_back(name);
  if (names.empty()) return false;
  auto ops = interp::prune::resource_ops(document, resources, content);
  if (!ops) return true;
  for (const auto& op : *ops) {
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::Tf || op.operands.empty()) continue;
    if (auto name = op.operands.front().as_name())
      if (std::find(names.begin(), names.end(), *name) != names.end()) return true;
  }
  return false;
}

// A font left without glyphs keeps an empty glyph table, so that content
// still selecting it stays valid, and leaves every holder whose content no
// longer selects it.
std::expected<void, RedactError> strip(Document& document, const std::vector<PageHolder>& page_holders,
                                       const std::vector<FormHolder>& form_holders, FontKey key) {
  const ObjRef font{key.num, key.gen};
  // The font is emptied before any holder is looked at, so it has no glyph procedures left even
  // where the link has to stay. Resources goes too, since no procedure remains to read it.
  if (auto done = rewrite(document, font,
                          [](Dict& d) {
                            d.set("CharProcs", Object(Dict{}));
                            d.remove("Resources");
                          });
      !done)
    return done;
  // Gathers the content that reads the holder's resources: its listed pages, or the holder's own
  // stream when no pages are given, as for forms. No value means that some of it couldn't be read,
  // which unlink takes as a reason to keep the font.
  auto contents_of = [&](ObjRef holder, const std::vector<ObjRef>& pages) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> out;
    if (pages.empty()) {
      auto object = document.get(holder);
      const auto* stream = object->as_stream();
      if (!stream) return std::nullopt;
      // Decoding stops at 1 GiB; a form that exceeds the limit keeps its font entry.
      auto decoded = stream->decoded_within(1ULL << 30);
      if (!decoded) return std::nullopt;
      out.emplace_back(decoded->begin(), decoded->end());
      return out;
    }
    for (ObjRef page : pages) {
      auto object = document.get(page);
      const Dict* d = object->dict_or_stream_dict();
      if (!d) return std::nullopt;
      auto streams = page_streams(document, *d, 0);
      if (!streams) return std::nullopt;
      for (auto& bytes : streams->decoded) out.push_back(std::move(bytes));
      out.emplace_back();
    }
    return out;
  };
  // Quietly leaves a holder alone when it has no usable Resources, when its content still selects
  // the font or can't be read, or when the font isn't listed. Only a failed store is an error.
  auto unlink = [&](ObjRef holder, const std::vector<ObjRef>& pages, bool streams_only)
      -> std::expected<void, RedactError> {
    Dict resources;
    {
      auto object = document.get(holder);
      if (streams_only && !object->is_stream()) return {};
      const Dict* d = object->dict_or_stream_dict();
      if (!d) return {};
      const Object* value = d->get("Resources");
      if (!value) return {};
      auto held = document.resolve(*value);
      const Dict* r = held->dict_or_stream_dict();
      if (!r) return {};
      // Copied so that the edit below touches neither a dictionary shared with other holders nor
      // the object held in this block.
      resources = *r;
    }
    auto content = contents_of(holder, pages);
    // All the holder's pages are judged together: if one of three pages sharing these resources
    // still selects the font, the entry stays for all three.
    if (!content || still_selected(document, resources, *content, font)) return {};
    if (!remove_font_from_holders(key, document, resources)) return {};
    return rewrite(document, holder, [&](Dict& d) { d.set("Resources", Object(resources)); });
  };
  for (const PageHolder& holder : page_holders)
    if (auto done = unlink(holder.ref, holder.pages, false); !done) return done;
  for (const FormHolder& holder : form_holders)
    if (auto done = unlink(holder.ref, {}, true); !done) return done;
  return {};
}

}  // namespace

// Edits only the `resources` passed in, and storing them is left to the caller. Returns false,
// with nothing changed, when no entry refers to the font.
bool remove_font_from_holders(FontKey key, const Document& document, Dict& resources) {
  Dict fonts = res_dict(document, resources, "Font");
  const ObjRef font{key.num, key.gen};
  // Names are collected first because removing entries while iterating over the same dictionary
  // could upset the loop. With F1 and F2 both naming the font, both go.
  std::vector<std::string> gone;
  for (const auto& [name, value] : fonts)
    if (value.as_ref() == font) gone.push_back(name);
  if (gone.empty()) return false;
  for (const auto& name : gone) fonts.remove(name);
  // An emptied category is dropped rather than stored as an empty dictionary.
  if (fonts.empty())
    resources.remove("Font");
  else
    resources.set("Font", Object(std::move(fonts)));
  return true;
}

// `shown` holds the glyph names in use; names in it without a procedure have no effect. With
// procedures A, B and C and only A shown, B and C go and resources are then judged by A alone. An
// empty `shown` removes all three and leads to strip.
std::expected<void, RedactError> clean_type3_font(Document& document,
                                                  const std::vector<PageHolder>& page_holders,
                                                  const std::vector<FormHolder>& form_holders, FontKey key,
                                                  const Dict& font, const std::set<std::string>& shown) {
  const Object* procs_value = font.get("CharProcs");
  if (!procs_value)
    return fail(refusal("redaction could not establish safe Type 3 font cleanup: missing CharProcs"));
  Dict procs;
  {
    auto held = document.resolve(*procs_value);
    const Dict* d = held->dict_or_stream_dict();
    if (!d)
      return fail(refusal("redaction could not establish safe Type 3 font cleanup: CharProcs is not a dict"));
    procs = *d;
  }
  // A font that already has no procedures still goes through strip, so that its leftover resources
  // and links are dealt with.
  if (procs.empty()) return strip(document, page_holders, form_holders, key);
  std::vector<std::string> unshown;
  for (const auto& [glyph, value] : procs)
    if (!shown.contains(glyph)) unshown.push_back(glyph);
  for (const auto& glyph : unshown) procs.remove(glyph);
  if (procs.empty()) return strip(document, page_holders, form_holders, key);
  const ObjRef font_ref{key.num, key.gen};
  // Stores a copy of `procs`, not the moved value, because the remaining procedures are read again
  // below to find the names they use.
  if (!unshown.empty())
    if (auto done = rewrite(document, font_ref, [&](Dict& d) { d.set("CharProcs", Object(procs)); }); !done)
      return done;

  // Without Resources of its own the font has nothing to shrink.
  if (!font.contains("Resources")) return {};
  Dict resources = res_dict(document, font, "Resources");
  // Runs on the trimmed table, so names used only by removed glyphs don't count and those glyphs'
  // streams needn't be readable.
  auto used = used_in_glyphs(document, procs, resources);
  if (!used) return fail(used.error());
  // Pairs each resource category with the set that record fills for it. A category missing from
  // this list is left as it is, so a new one needs an entry here and a branch in record.
  const std::pair<std::string_view, const std::set<std::string>*> categories[] = {
      {"XObject", &used->xobjects},     {"ColorSpace", &used->color_spaces}, {"Pattern", &used->patterns},
      {"Shading", &used->shadings},     {"ExtGState", &used->ext_g_states},  {"Font", &used->fonts},
      {"Properties", &used->properties}};
  bool changed = false;
  for (const auto& [key_name, names] : categories) {
    if (!resources.contains(key_name)) continue;
    Dict entries;
    {
      const Object* value = resources.get(key_name);
      auto held = document.resolve(*value);
      const Dict* d = held->dict_or_stream_dict();
      // A category that isn't a dictionary can't be trimmed by name and stays as stored.
      if (!d) continue;
      entries = *d;
    }
    std::vector<std::string> unused;
    // With X1 and X2 under XObject and only X1 used, X2 is dropped; if neither is used, the whole
    // category goes.
    for (const auto& [name, value] : entries)
      if (!names->contains(name)) unused.push_back(name);
    if (unused.empty()) continue;
    for (const auto& name : unused) entries.remove(name);
    if (entries.empty())
      resources.remove(key_name);
    else
      resources.set(std::string(key_name), Object(std::move(entries)));
    changed = true;
  }
  // Avoids storing the font again when every entry was in use.
  if (!changed) return {};
  // Through the dictionary update: the font object may be a stream.
  if (auto stored = document.update_dict(key.num, key.gen,
                                         [&](Dict& d) {
                                           if (resources.empty())
                                             d.remove("Resources");
                                           else
                                             d.set("Resources", Object(resources));
                                         });
      !stored)
    return fail(stored.error());
  return {};
}

}  // namespace quarn_redact::type3
