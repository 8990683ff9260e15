/*
 * Finds a replacement font for CJK text whose own font cannot be used. resolve() decides whether a
 * replacement applies and cleans up the font name, then fallback() walks a list of candidate
 * files, loads each through file_bytes() and lets pick_face() choose a face in it. File contents
 * and final answers are cached for the life of the process, failures included. fallback() holds
 * the cache mutex while file_bytes() takes the files mutex, so code needing both must lock them in
 * that order.
 */
#include "quarn_render/system_font.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "quarn_fonts/weft.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf16.hpp"
#include "text/unicode.hpp"

namespace quarn_render::system_font {

namespace {

constexpr std::uint64_t kMaxFontFile = 100663296;  // 96 MiB

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
// substr() stops at the end of s, so a prefix longer than s compares unequal and does not throw.
bool starts(std::string_view s, std::string_view part) { return s.substr(0, part.size()) == part; }

std::filesystem::path font_folder() {
  const char* dir = std::getenv("WINDIR");
  if (!dir) dir = std::getenv("SystemRoot");
  return std::filesystem::path(dir ? dir : "C:\\Windows") / "Fonts";
}

// Files are listed in order of preference. The tags are words that mark a face's family name as
// suited to the script.
struct Candidates {
  std::vector<const char*> files;
  std::vector<std::string> tags;
};

// Family and bold matter only for Simplified Chinese, and bold only when the family is Default.
// Each list continues with more general files, so a missing first choice still leaves something to
// try.
Candidates candidates(Script script, bool bold, ChineseFamily family) {
  switch (script) {
    case Script::Japanese: return {{"YuGothR.ttc", "meiryo.ttc", "msgothic.ttc"}, {"JP", "Japanese"}};
    case Script::TraditionalChinese: return {{"msjh.ttc", "mingliu.ttc", "msyh.ttc"}, {"TC", "HK", "CNS"}};
    case Script::Korean: return {{"malgun.ttf", "gulim.ttc"}, {"KR", "Korean"}};
    case Script::SimplifiedChinese: break;
  }
  std::vector<std::string> tags{"SC", "GB"};
  switch (family) {
    case ChineseFamily::Song: return {{"simsun.ttc", "msyh.ttc", "msjh.ttc"}, tags};
    case ChineseFamily::Hei: return {{"simhei.ttf", "msyh.ttc", "simsun.ttc", "msjh.ttc"}, tags};
    case ChineseFamily::Kai: return {{"simkai.ttf", "simsun.ttc", "msyh.ttc", "msjh.ttc"}, tags};
    case ChineseFamily::FangSong: return {{"simfang.ttf", "simsun.ttc", "msyh.ttc", "msjh.ttc"}, tags};
    case ChineseFamily::Default: break;
  }
  if (bold) return {{"msyhbd.ttc", "msyh.ttc", "simsun.ttc", "msjh.ttc"}, tags};
  return {{"msyh.ttc", "simsun.ttc", "msjh.ttc"}, tags};
}

// One character per script that a face must contain. pick_face() passes over a face that has no
// glyph for it.
char32_t probe_of(Script script) {
  switch (script) {
    case Script::Japanese: return 0x7269;
    case Script::SimplifiedChinese: return 0x6B22;
    case Script::TraditionalChinese: return 0x8AAA;
    case Script::Korean: return 0xD55C;
  }
  return 0x7269;
}

std::string decode_name(const FT_SfntName& n) {
  // Names for platforms 0 (Unicode) and 3 (Windows) are big-endian UTF-16. For other platforms
  // each byte is taken as a code point, so the byte 0xE9 becomes é in UTF-8.
  if (n.platform_id == 0 || n.platform_id == 3)
    return quarn_platform::utf16::bytes_to_utf8(std::span<const std::uint8_t>(n.string, n.string_len),
                                                quarn_platform::utf16::Order::Big);
  std::string out;
  for (FT_UInt i = 0; i < n.string_len; ++i) text::unicode::append_utf8(out, n.string[i]);
  return out;
}

// A font can store the same name id in several languages. They are joined with spaces, so words()
// can split them and a tag in any of them counts.
std::string joined_names(FT_Face face, FT_UShort id) {
  std::string out;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != id) continue;
    if (!out.empty()) out.push_back(' ');
    out += decode_name(n);
  }
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char32_t c : text::unicode::decode(s)) {
    if (text::unicode::is_white_space(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is cleared before the next word
      // begins.
      cur.clear();
    } else {
      text::unicode::append_utf8(cur, c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}
std::mutex& files_mutex() {
  static std::mutex m;
  return m;
}

// The first built-in document face, copied once into shared bytes.
std::optional<FontData> built_in_document_face() {
  // The initialiser runs once, even with several threads calling, and an empty result is kept too.
  static const std::optional<FontData> face = []() -> std::optional<FontData> {
    const auto faces = quarn_fonts::weft::document_faces();
    if (faces.empty() || !faces.front() || faces.front()->program.empty()) return std::nullopt;
    const auto& program = faces.front()->program;
    return FontData{std::make_shared<const std::vector<std::uint8_t>>(program.begin(), program.end()), 0};
  }();
  return face;
}

}  // namespace

std::string_view name(Script s) {
  switch (s) {
    case Script::Japanese: return "Japanese";
    case Script::SimplifiedChinese: return "SimplifiedChinese";
    case Script::TraditionalChinese: return "TraditionalChinese";
    case Script::Korean: return "Korean";
  }
  return "Japanese";
}

std::string_view name(ChineseFamily f) {
  switch (f) {
    case ChineseFamily::Default: return "Default";
    case ChineseFamily::Song: return "Song";
    case ChineseFamily::Hei: return "Hei";
    case ChineseFamily::Kai: return "Kai";
    case ChineseFamily::FangSong: return "FangSong";
  }
  return "Default";
}

// Expects a lower-case name, which resolve() provides. FangSong must be tested first: "fangsong"
// contains "song" and 仿宋 contains 宋, so either would otherwise be taken for Song.
ChineseFamily chinese_family_of(std::string_view n) {
  if (contains(n, "fangsong") || contains(n, "simfang") || contains(n, "仿宋") || starts(n, "fzfs"))
    return ChineseFamily::FangSong;
  if (contains(n, "simsun") || contains(n, "stsong") || contains(n, "songti") || contains(n, "song") ||
      contains(n, "宋") || starts(n, "fzss") || starts(n, "fzbs") || starts(n, "fzxbs") || starts(n, "fzcs"))
    return ChineseFamily::Song;
  if (contains(n, "simhei") || contains(n, "stheiti") || contains(n, "stxihei") || contains(n, "heiti") ||
      contains(n, "黑") || starts(n, "fzht") || starts(n, "fzhei") || starts(n, "fzlth") || starts(n, "fzdh"))
    return ChineseFamily::Hei;
  if (contains(n, "kaiti") || contains(n, "stkaiti") || contains(n, "kai") || contains(n, "楷") ||
      starts(n, "fzkt") || starts(n, "fzkai"))
    return ChineseFamily::Kai;
  return ChineseFamily::Default;
}

// Returns null for a file that is missing, too large, unreadable or not a regular file. That null
// is cached as well, so a font added later is not seen until the process restarts.
SharedBytes file_bytes(const std::filesystem::path& path) {
  static std::map<std::filesystem::path, SharedBytes> files;
  // Held during the read, so two threads asking for the same file do not both load it.
  std::lock_guard lock(files_mutex());
  if (auto it = files.find(path); it != files.end()) return it->second;
  SharedBytes result;
  struct stat st {};
  // lstat() does not follow links, so a symbolic link fails the regular-file test. Testing before
  // open() also avoids blocking on a named pipe.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxFontFile) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat fst {};
      // The checks are repeated on the open descriptor because the path may have come to name
      // another file since lstat().
      if (::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode) && static_cast<std::uint64_t>(fst.st_size) <= kMaxFontFile) {
        // Read at most one byte past the limit, so a file that grew after
        // the size check is noticed and refused.
        auto data = std::make_shared<std::vector<std::uint8_t>>();
        data->reserve(static_cast<std::size_t>(fst.st_size));
        bool ok = true;
        std::vector<std::uint8_t> buf(65536);
        for (;;) {
          // Once data holds exactly kMaxFontFile bytes, room is 1: one more byte proves the file
          // too long, and end of file accepts it.
          const std::size_t room = kMaxFontFile + 1 - data->size();
          const auto n = ::read(fd, buf.data(), std::min(buf.size(), room));
          // A read error rejects the whole file, so a truncated font is never cached.
          if (n < 0) {
            ok = false;
            break;
          }
          if (n == 0) break;
          data->insert(data->end(), buf.begin(), buf.begin() + n);
          if (data->size() > kMaxFontFile) {
            ok = false;
            break;
          }
        }
        if (ok) result = std::move(data);
      }
      ::close(fd);
    }
  }
  files.emplace(path, result);
  return result;
}

// Returns the index of the best-scoring face, or nothing when no face is usable. FreeType reads
// memory faces in place without copying, so bytes must outlive the loop.
std::optional<std::uint32_t> pick_face(std::span<const std::uint8_t> bytes, const std::vector<std::string>& tags,
                                       char32_t probe, bool bold) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<std::uint32_t> best;
  int best_score = -1;
  for (FT_Long i = 0; i < 32; ++i) {
    FT_Face face = nullptr;
    // A face that fails to open is skipped, and the following indices are still tried, up to 32.
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &face) != 0) continue;
    FT_ULong cmap_len = 0;
    // With a null buffer and zero length, FreeType only reports the table's size. Glyph index 0
    // means the character is missing.
    const bool usable = FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &cmap_len) == 0 && cmap_len >= 4 &&
                        FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 && FT_Get_Char_Index(face, probe) != 0;
    if (usable) {
      // Name id 1 is the font family and id 2 the style, such as Regular or Bold.
      const auto family = words(joined_names(face, 1));
      const auto style = quarn_platform::ascii::lower(joined_names(face, 2));
      // A tag outweighs a matching style. For a non-bold request, a tagged Regular face scores 7,
      // a tagged Bold one 5 and an untagged Regular one 3.
      int score = 1;
      // A tag must be a whole word of the family name: "Sans JP" matches JP, but "SansJP" does
      // not.
      for (const auto& t : tags)
        if (std::find(family.begin(), family.end(), t) != family.end()) score = 5;
      const bool face_bold = contains(style, "bold") || contains(style, "semibold") || contains(style, "heavy");
      const bool plain = style.empty() || contains(style, "regular") || contains(style, "normal") ||
                         contains(style, "medium");
      // Styles such as Light or Italic are neither plain nor bold, so they get no bonus.
      if ((plain && face_bold == bold) || (!plain && face_bold && bold)) score += 2;
      // The strict comparison keeps the earliest face when scores tie.
      if (score > best_score) {
        best_score = score;
        best = static_cast<std::uint32_t>(i);
      }
    }
    // Read before FT_Done_Face() frees the structure it lives in.
    const FT_Long faces = face->num_faces;
    FT_Done_Face(face);
    if (i + 1 >= faces) break;
  }
  FT_Done_FreeType(lib);
  return best;
}

// The mutex is held for the whole search, so each combination is worked out once and other callers
// wait for the answer. A combination with no font is remembered as empty.
std::optional<FontData> fallback(Script script, bool bold, ChineseFamily family) {
  static std::map<std::tuple<Script, bool, ChineseFamily>, std::optional<FontData>> cache;
  std::lock_guard lock(cache_mutex());
  const auto key = std::tuple{script, bold, family};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::optional<FontData> answer;
  const auto folder = font_folder();
  const auto c = candidates(script, bold, family);
  for (const char* file : c.files) {
    const auto path = folder / file;
    auto bytes = file_bytes(path);
    if (!bytes) continue;
    auto face = pick_face(*bytes, c.tags, probe_of(script), bold);
    if (!face) continue;
    quarn_platform::log::info("quarn_render::system_font", "CJK font fallback for {}/{}: {} (face {})", name(script),
                              name(family), path.string(), *face);
    // The answer shares its bytes with the file cache, so several answers from one file use a
    // single buffer.
    answer = FontData{std::move(bytes), *face};
    break;
  }
  cache.emplace(key, answer);
  return answer;
}

// The built-in Japanese face is tried before system_fonts is looked at, so it is available even
// with system fonts switched off.
std::optional<FontData> resolve(const FontQuery& q, bool system_fonts) {
  if (q.standard) return std::nullopt;
  if (q.collection == FontQuery::Collection::Japanese) {
    const std::string n = quarn_platform::ascii::lower(q.name ? std::string_view(*q.name) : std::string_view());
    const bool gothic = contains(n, "goth") || contains(n, "kakugo") || contains(n, "kozgo") || contains(n, "kaku") ||
                        contains(n, "maru");
    // A name with "min" qualifies by itself, as Ryumin-Light does. The serif flag alone is
    // overruled by a gothic name such as KozGoPro-Medium.
    if (contains(n, "min") || (q.serif && !gothic)) {
      if (auto face = built_in_document_face()) return face;
    }
  }
  if (!system_fonts) return std::nullopt;
  // Only the exact value 0 switches system fonts off; an empty or other value leaves them on.
  if (const char* env = std::getenv("QUARN_SYSTEM_FONTS"); env && std::string_view(env) == "0") return std::nullopt;
  Script script;
  switch (q.collection) {
    case FontQuery::Collection::Japanese: script = Script::Japanese; break;
    case FontQuery::Collection::SimplifiedChinese: script = Script::SimplifiedChinese; break;
    case FontQuery::Collection::TraditionalChinese: script = Script::TraditionalChinese; break;
    case FontQuery::Collection::Korean: script = Script::Korean; break;
    default: return std::nullopt;
  }
  const bool bold = q.weight >= 600 || q.bold;
  std::string_view n = q.name ? std::string_view(*q.name) : std::string_view();
  // Removes a subset prefix of six capitals and a plus sign, because chinese_family_of() tests
  // some names from their start. "ABCDEF+FZSSK" becomes "FZSSK", which is then recognised as Song.
  // The size test comes first to keep n[6] in range.
  if (n.size() > 6 && n[6] == '+' &&
      std::all_of(n.begin(), n.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    n.remove_prefix(7);
  return fallback(script, bold, chinese_family_of(quarn_platform::ascii::lower(n)));
}

}  // namespace quarn_render::system_font
