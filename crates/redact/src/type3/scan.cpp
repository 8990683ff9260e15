// Which Type 3 glyphs content still shows. This device follows the text
// font through Tf, gs and q/Q, reads the shown strings against it, reads
// the forms it draws on its own (so that a form drawn again under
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

// Glyph procedures don't count as form levels: the form depth is what the
// limit promises to callers. A glyph showing another font's glyph nests on
// its own count, under the same limit, so the descent stays bounded.
std::expected<void, CosError> scan(ScanContext& context, const std::vector<std::string>& content,
                                   ObjRef holder, const Dict& resources, const Candidates& start,
                                   unsigned depth, unsigned glyph_depth);

class GlyphUse final : public quarn_content::Device {
 public:
  GlyphUse(ScanContext& context, ObjRef holder, const Dict& resources, const Candidates& start,
           unsigned depth, unsigned glyph_depth)
      : context_(context),
        doc_(context.document),
        holder_(holder),
        resources_(resources),
        depth_(depth),
        glyph_depth_(glyph_depth),
        fonts_(res_dict(doc_, resources, "Font")),
        gstates_(res_dict(doc_, resources, "ExtGState")),
        current_(start) {}

  // The text font is followed here rather than through the interpreter's
  // state: a gs whose ExtGState names a Type 3 font makes it the text font,
  // and one naming a font of another kind leaves the text font as it was.
  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    const auto code = quarn_content::op_code(op.name);
    if (code == quarn_content::OpCode::q) {
      saved_.push_back(current_);
    } else if (code == quarn_content::OpCode::Q && !saved_.empty()) {
      current_ = std::move(saved_.back());
      saved_.pop_back();
    }
  }

  void after(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    const auto code = quarn_content::op_code(op.name);
    if ((code != quarn_content::OpCode::Tf && code != quarn_content::OpCode::gs) || op.operands.empty()) return;
    auto name = op.operands[0].as_name();
    if (!name) return;
    if (code == quarn_content::OpCode::Tf) {
      current_.clear();
      if (const Object* value = fonts_.get(*name))
        if (auto key = type3_key(doc_, *value)) current_.push_back(*key);
      return;
    }
    const Object* state = gstates_.get(*name);
    if (!state) return;
    if (auto font = gs_font_object(doc_, *state))
      if (auto key = type3_key(doc_, *font)) current_ = {*key};
  }

  void text(const quarn_content::TextRun& run) override {
    const Candidates fonts = current_;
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
    const Candidates fonts = current_;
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
    auto done = scan(context_, {std::string(decoded->begin(), decoded->end())}, holder, *resources, fonts,
                     depth_ + 1, glyph_depth_);
    if (!done) error_ = done.error();
    return false;
  }

  bool done() const override { return error_.has_value(); }

  // A walk whose work ran out ended there: the glyphs shown after that point
  // are unknown, and stripping any would take them from content that still
  // shows them.
  void fault(const quarn_content::Fault& fault) override {
    if (fault.kind == quarn_content::Fault::Kind::TooComplex && !error_)
      error_ = refusal("redaction could not inspect all the Type 3 glyphs the content shows (" + fault.message + ")");
  }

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
        return scan(context_, {std::string(decoded->begin(), decoded->end())}, holder, *resources, {font},
                    depth_, glyph_depth_ + 1);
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
  unsigned depth_;
  unsigned glyph_depth_;
  const Dict fonts_;
  const Dict gstates_;
  // The Type 3 font that is the text font (none or one), and those saved by q.
  Candidates current_;
  std::vector<Candidates> saved_;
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

namespace {

std::expected<void, CosError> scan(ScanContext& context, const std::vector<std::string>& content,
                                   ObjRef holder, const Dict& resources, const Candidates& start,
                                   unsigned depth, unsigned glyph_depth) {
  if (depth > kMaxScanDepth || glyph_depth > kMaxScanDepth)
    return std::unexpected(refusal("redaction exceeded max depth inspecting Type 3 font content"));
  auto parsed = quarn_content::Pieces::join(content).parse();
  // Skipped bytes may hide a string shown with a Type 3 font, and an image
  // whose end was searched for may have swallowed operators: either way the
  // glyphs still in use can't be known.
  if (parsed.skipped > 0 || parsed.searched_images > 0)
    return std::unexpected(refusal("redaction could not fully inspect content stream syntax"));
  GlyphUse device(context, holder, resources, start, depth, glyph_depth);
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

}  // namespace

std::expected<void, CosError> scan_content_stream(ScanContext& context,
                                                  const std::vector<std::string>& content, ObjRef holder,
                                                  const Dict& resources, const Candidates& start,
                                                  unsigned depth) {
  return scan(context, content, holder, resources, start, depth, 0);
}

}  // namespace quarn_redact::type3
