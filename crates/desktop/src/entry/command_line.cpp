/*
 * Sorts the program's arguments into options, switches and files, and puts the file names into a
 * usable form. The file list is meant to go through repair_split_paths before make_absolute: once
 * each piece has become an absolute path, joining pieces with spaces no longer gives the name they
 * came from. Input that cannot be converted is kept as it was given instead of being dropped.
 */
#include "quarn_desktop/entry/command_line.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "quarn_desktop/options/options.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::entry {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// stat follows links, so a link to a regular file counts as one; folders and devices do not.
bool regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The launch checks names against the option table itself before anything
// starts, so a mistyped option stops the program instead of being dropped
// with a log line nobody sees.
bool known_option(std::string_view name) { return options::is_option(name); }

std::string file_url_to_path(const std::string& arg) {
  // The caller must have checked for the prefix: substr throws on text shorter than seven
  // characters.
  std::string_view rest = std::string_view(arg).substr(7);  // after "file://"
  if (rest.size() > 8 && rest.starts_with("localhost")) rest.remove_prefix(9);
  // A URL that names another host has no slash here and comes back unchanged.
  if (rest.empty() || !rest.starts_with('/')) return arg;
  // Takes the slash off before a drive letter: "/C:/a.pdf" becomes "C:/a.pdf".
  if (rest.size() >= 3 && rest[2] == ':') rest.remove_prefix(1);
  std::string decoded;
  decoded.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    int hi = -1, lo = -1;
    if (rest[i] == '%' && i + 2 < rest.size()) {
      hi = hex_value(rest[i + 1]);
      lo = hex_value(rest[i + 2]);
    }
    // "%20" gives 2 * 16 + 0 = 32, a space. An incomplete or invalid escape such as "%4" at the
    // end or "%zz" is kept letter for letter.
    if (hi >= 0 && lo >= 0) {
      decoded.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      decoded.push_back(rest[i]);
    }
  }
  // A NUL byte would end the path early in system calls, so such a URL is handed back undecoded,
  // as is one that does not decode to valid UTF-8.
  if (!quarn_platform::utf8::valid(decoded) || decoded.find('\0') != std::string::npos) return arg;
  return decoded;
}

Arguments read_arguments(const std::vector<std::string>& args) {
  Arguments out;
  Launch& launch = out.launch;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--two-paged") {
      launch.two_paged = true;
    } else if (arg == "--new-window") {
      out.new_window = true;
    } else if (arg == "--create-images") {
      launch.create_images = true;
    } else if (arg == "--control") {
      // Moves the index past the file name; as the last argument, the switch has no effect.
      if (i + 1 < args.size()) launch.control_file = args[++i];
    } else if (arg.starts_with("--two-paged=")) {
      // Needs its own branch ahead of the general one, which would take the next argument, perhaps
      // a file, as this option's value.
      quarn_platform::log::warn("quarn::startup", "{}: use --two-paged without a value", arg);
    } else if (arg.starts_with("--")) {
      std::string_view name = arg;
      while (name.starts_with("--")) name.remove_prefix(2);
      // The next argument is the value whatever it looks like, so "--a --b" gives option "a" the
      // value "--b". At the end of the list the value is empty.
      std::string value = i + 1 < args.size() ? args[++i] : std::string();
      launch.options.emplace_back(std::string(name), std::move(value));
    } else if (arg.starts_with("file://")) {
      launch.files.push_back(file_url_to_path(arg));
    } else {
      launch.files.push_back(arg);
    }
  }
  return out;
}

std::vector<std::string> repair_split_paths(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < files.size()) {
    // An existing file is never joined with what follows, and a last piece has nothing left to
    // join.
    if (regular_file(files[i]) || i + 1 == files.size()) {
      out.push_back(files[i++]);
      continue;
    }
    // Tries the longest run first, up to 32 pieces. With "My", "tax" and "form.pdf", a file "My
    // tax form.pdf" is found at n = 3 and all three pieces are used up, even if "My tax" exists
    // too.
    std::size_t longest = std::min<std::size_t>(32, files.size() - i);
    bool joined = false;
    for (std::size_t n = longest; n >= 2; --n) {
      std::string text = files[i];
      for (std::size_t k = 1; k < n; ++k) text += " " + files[i + k];
      if (regular_file(text)) {
        out.push_back(std::move(text));
        i += n;
        joined = true;
        break;
      }
    }
    if (!joined) out.push_back(files[i++]);
  }
  return out;
}

std::vector<std::string> make_absolute(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const auto& f : files) {
    std::error_code ec;
    // An empty name stays empty, and one that cannot be made absolute is kept as given.
    auto abs = f.empty() ? std::filesystem::path() : std::filesystem::absolute(f, ec);
    out.push_back(f.empty() || ec ? f : abs.string());
  }
  return out;
}

bool plain_file_launch(const Arguments& a) {
  const Launch& l = a.launch;
  return !l.files.empty() && l.options.empty() && !l.control_file && !a.new_window && !l.two_paged &&
         !l.create_images;
}

}  // namespace quarn_desktop::entry
