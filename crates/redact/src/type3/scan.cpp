// Which Type 3 glyphs content still shows. The content interpreter keeps
// the text font through q/Q; this device reads the shown strings against
// it, reads the forms it draws on its own (so that a form drawn again under
// the same text font and resources is read once), and then reads the glyph
// procedures of what was shown, since a glyph may itself show glyphs of
// another Type 3 font.
#include <algorithm>
#include <map>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_redact/type3.hpp"

namespace quarn_redact::type3 {

namespace {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

CosError refusal(std::string_view message) {
  return CosError::syntax(std::string(message), 0);
}

void add_candidate(Candidates& fonts, FontKey key) {
  auto at = std::lower_bound(fonts.begin(), fonts.end(), key);
  if (at == fonts.end() || *at != key) fonts.insert(at, key);
}

class GlyphUse final : public quarn_content::Device {
 public:
  GlyphUse(ScanContext& context, ObjRef holder, const Dict& resources, const Candidates& start,
           unsigned depth)
      : context_(context),
        doc_(context.document),
        holder_(holder),
        resources_(resources),
        start_(start),
        depth_(depth),
        fonts_(res_dict(doc_, resources, "Font")),
        gstates_(res_dict(doc_, resources, "ExtGState")) {}

  void after(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    // The interpreter does not take the text font from an ExtGState. A font
    // set that way may be current for any later text here, so it counts for
    // all of it: reading a glyph as shown that is not keeps it, never the
    // other way round.
    if (quarn_content::op_code(op.name) != quarn_content::OpCode::gs || op.operands.empty()) return;
    auto name = op.operands[0].as_name();
    if (!name) return;
    const Object* state = gstates_.get(*name);
    if (!state) return;
    if (auto font = gs_font_object(doc_, *state))
      if (auto key = type3_key(doc_, *font)) add_candidate(from_gs_, *key);
  }

  void text(const quarn_content::TextRun& run) override {
    const Candidates fonts = current(run.state);
    for (const Object& item : run.items) {
      const auto* string = item.as_string();
      if (!string) continue;
      for (FontKey font : fonts) show(font, string->bytes);
    }
  }

  bool enter_form(const quarn_content::FormDraw& form) override {
    if (error_) return false;
    ObjRef holder = holder_;
    const Dict* resources = &resources_;
    Dict own;
    if (const Object* value = form.stream->dict.get("Resources")) {
      auto held = doc_.resolve(*value);
      if (const Dict* d = held->dict_or_stream_dict()) {
        own = *d;
        resources = &own;
        if (form.ref) holder = *form.ref;
      }
    }
    const Candidates fonts = current(form.state);
    // A form held directly has no identity to read it once by; the depth
    // limit still ends any descent.
    if (form.ref) {
      if (!context_.forms.emplace(fonts, *form.ref, holder).second) return false;
      context_.forms_read.insert(*form.ref);
    }
    auto decoded = form.stream->decoded_within(kStreamDecodeLimit);
    if (!decoded) {
      error_ = decoded.error();
      return false;
    }
    auto done = scan_content_stream(context_, {std::string(decoded->begin(), decoded->end())}, holder,
                                    *resources, fonts, depth_ + 1);
    if (!done) error_ = done.error();
    return false;
  }

  bool done() const override { return error_.has_value(); }

  // The glyph procedures of what was shown, each read with the resources it
  // draws with: its font's own, else those of the text that showed it.
  std::expected<void, CosError> finish() {
    if (error_) return std::unexpected(*error_);
    for (const auto& [font, glyphs] : pending_) {
      auto object = doc_.get(font.num, font.gen);
      const Dict* d = object->dict_or_stream_dict();
      if (!d) continue;
      ObjRef holder = holder_;
      const Dict* resources = &resources_;
      Dict own;
      if (const Object* value = d->get("Resources")) {
        auto held = doc_.resolve(*value);
        if (const Dict* r = held->dict_or_stream_dict()) {
          own = *r;
          resources = &own;
          holder = ObjRef{font.num, font.gen};
        }
      }
      const Dict procs = res_dict(doc_, *d, "CharProcs");
      auto read = [&](const std::string& glyph, const Object& proc) -> std::expected<void, CosError> {
        if (!context_.glyphs.emplace(font, glyph, holder).second) return {};
        auto held = doc_.resolve(proc);
        // A glyph procedure that is not a stream draws nothing.
        const auto* stream = held->as_stream();
        if (!stream) return {};
        auto decoded = stream->decoded_within(kStreamDecodeLimit);
        if (!decoded) return std::unexpected(decoded.error());
        return scan_content_stream(context_, {std::string(decoded->begin(), decoded->end())}, holder,
                                   *resources, {font}, depth_ + 1);
      };
      if (!context_.tables.contains(font)) {
        // Codes of a font outside the cleanup can't be named; all of its
        // glyphs may be drawn.
        for (const auto& [glyph, proc] : procs)
          if (auto done = read(glyph, proc); !done) return done;
        continue;
      }
      for (const auto& glyph : glyphs)
        if (const Object* proc = procs.get(glyph))
          if (auto done = read(glyph, *proc); !done) return done;
    }
    return {};
  }

 private:
  // The Type 3 fonts that may be the text font in `state`.
  Candidates current(const quarn_content::GraphicsState& state) {
    Candidates fonts = from_gs_;
    const std::string& name = state.text.font_name;
    if (name.empty()) {
      for (FontKey key : start_) add_candidate(fonts, key);
      return fonts;
    }
    auto it = by_name_.find(name);
    if (it == by_name_.end()) {
      std::optional<FontKey> key;
      if (const Object* value = fonts_.get(name)) key = type3_key(doc_, *value);
      it = by_name_.emplace(name, key).first;
    }
    if (it->second) add_candidate(fonts, *it->second);
    return fonts;
  }

  void show(FontKey font, std::string_view bytes) {
    auto& glyphs = pending_[font];
    auto table = context_.tables.find(font);
    if (table == context_.tables.end()) return;
    auto& shown = context_.shown[font];
    for (unsigned char code : bytes)
      if (const auto& glyph = table->second[code]) {
        shown.insert(*glyph);
        glyphs.insert(*glyph);
      }
  }

  ScanContext& context_;
  const Document& doc_;
  ObjRef holder_;
  const Dict& resources_;
  const Candidates& start_;
  unsigned depth_;
  const Dict fonts_;
  const Dict gstates_;
  Candidates from_gs_;
  std::map<std::string, std::optional<FontKey>> by_name_;
  std::map<FontKey, std::set<std::string>> pending_;
  std::optional<CosError> error_;
};

}  // namespace

void mark_shown(const Tables& tables, ShownGlyphs& shown, std::optional<FontKey> font,
                std::string_view bytes) {
  if (!font) return;
  auto table = tables.find(*font);
  if (table == tables.end()) return;
  for (unsigned char code : bytes)
    if (const auto& glyph = table->second[code]) shown[*font].insert(*glyph);
}

std::expected<void, CosError> scan_content_stream(ScanContext& context,
                                                  const std::vector<std::string>& content, ObjRef holder,
                                                  const Dict& resources, const Candidates& start,
                                                  unsigned depth) {
  if (depth > kMaxScanDepth)
    return std::unexpected(refusal("redaction exceeded max depth inspecting Type 3 font content"));
  auto parsed = quarn_content::Pieces::join(content).parse();
  if (parsed.searched_images > 0)
    return std::unexpected(refusal("redaction could not fully inspect content stream syntax"));
  GlyphUse device(context, holder, resources, start, depth);
  // Forms are read by the device; nothing here decodes through the budget.
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::Interpreter interpreter(context.document, device, budget, options);
  interpreter.run(parsed.ops, resources);
  return device.finish();
}

}  // namespace quarn_redact::type3
