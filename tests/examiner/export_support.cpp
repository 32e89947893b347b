#include "export_support.h"

#include <fstream>
#include <sstream>

namespace dbk::testing {

namespace fs = std::filesystem;

namespace {

// Exit code 2 still counts as built. The builders turn any other code into an empty name, which
// their callers assert against.
bool built(const RunResult& run) { return run.exit_code == 0 || run.exit_code == 2; }

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Inside single quotes the shell treats no character as special, so only the quote itself needs
// care: it closes the string, adds an escaped quote and opens it again. For example, it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Chromium with a profile of its own beside the page, so that runs in
// parallel do not share one; what it says on standard error is dropped.
RunResult run_chromium(const fs::path& page, const std::vector<std::string>& options, const std::string& query) {
  // For site/index.html this is chromium-profile-index next to site, not inside it, so the profile
  // does not turn up among the files of the site. Pages with the same stem under the same parent
  // share the name and must not run at once.
  const fs::path profile = page.parent_path().parent_path() / ("chromium-profile-" + page.stem().string());
  std::string command = "exec chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                        shell_quoted(profile.string());
  for (const std::string& option : options) command += " " + shell_quoted(option);
  command += " " + shell_quoted("file://" + fs::absolute(page).string() + query) + " 2>/dev/null";
  RunResult result = run_tool("/bin/sh", {"-c", command}, page.parent_path());
  std::error_code ignored;
  // The error_code overload does not throw, so a profile that cannot be deleted does not fail the
  // test.
  fs::remove_all(profile, ignored);
  return result;
}

}  // namespace

std::string build_example_guide(const TempDir& dir) {
  fs::copy(DBK_EXAMPLE_GUIDE_DIR, dir.path(), fs::copy_options::recursive);
  if (!built(run_tool(tool_path("dbkc"), {"*.txt"}, dir.path()))) return {};
  if (!built(run_tool(tool_path("dbkl"), {"guide.lnk"}, dir.path()))) return {};
  return "guide.ng";
}

// One step more than the guide: ilcv has to run first, as it converts the list into the sources
// that dbkc then compiles.
std::string build_example_list(const TempDir& dir) {
  fs::copy(DBK_INTERRUPT_EXAMPLE_DIR, dir.path(), fs::copy_options::recursive);
  if (!built(run_tool(tool_path("ilcv"), {}, dir.path()))) return {};
  if (!built(run_tool(tool_path("dbkc"), {"*.asc"}, dir.path()))) return {};
  if (!built(run_tool(tool_path("dbkl"), {"zovo.lcf"}, dir.path()))) return {};
  return "zovo.ng";
}

std::string copy_manual(const TempDir& dir) {
  fs::copy_file(DBK_MANUAL_DATABASE, dir / "dbkmake.ng");
  return "dbkmake.ng";
}

namespace {

void put16(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string padded(std::string text, std::size_t size) {
  if (text.size() < size) text.append(size - text.size(), '.');
  return text;
}

}  // namespace

std::string database_of_oversized_menus(std::size_t menus, std::size_t items, std::size_t text_size,
                                        std::size_t entries) {
  constexpr std::uint32_t none = 0xFFFFFFFF;
  std::string header = "NG";
  header += std::string("\x00\x01\x00\x00", 4);
  put16(header, menus);
  header += std::string("Oversized").append(40 - 9, '\0');
  header.append(5 * 66, '\0');
  // The menu records first, as their size fixes where the entries begin.
  std::vector<std::string> menu_bodies;
  std::size_t entries_at = header.size();
  for (std::size_t m = 0; m < menus; ++m) {
    std::vector<std::string> texts = {padded("Menu " + std::to_string(m + 1), text_size)};
    for (std::size_t i = 0; i < items; ++i)
      texts.push_back(padded("Prompt " + std::to_string(m + 1) + "-" + std::to_string(i + 1), text_size));
    std::string body(4 * items, '\0');  // the item positions, filled in below
    std::size_t at = 4 * items + 8 * (items + 1);
    std::string strings;
    for (const std::string& text : texts) {
      strings += text + '\0';
      at += text.size() + 1;
      put16(body, at);  // each slot: the offset behind its text's zero
      body.append(6, '\0');
    }
    body += strings + '\0';
    menu_bodies.push_back(body);
    entries_at += 26 + body.size();
  }
  std::vector<std::uint32_t> entry_at;
  for (std::size_t e = 0; e < entries; ++e) {
    entry_at.push_back(static_cast<std::uint32_t>(entries_at));
    entries_at += 26 + ("Entry " + std::to_string(e + 1)).size() + 1;
  }
  std::string out = header;
  std::size_t item = 0;
  for (std::size_t m = 0; m < menus; ++m) {
    std::string& body = menu_bodies[m];
    for (std::size_t i = 0; i < items; ++i, ++item) {
      std::string position;
      put32(position, entries == 0 ? none : entry_at[item % entries]);
      body.replace(4 * i, 4, position);
    }
    put16(out, 2);
    put16(out, body.size());
    put16(out, items + 1);
    put16(out, 4 * items);
    out.append(18, '\0');
    out += body;
  }
  for (std::size_t e = 0; e < entries; ++e) {
    const std::string line = "Entry " + std::to_string(e + 1);
    put16(out, 1);
    put16(out, line.size() + 1);
    put16(out, 1);
    put16(out, 0);
    put16(out, 0xFFFF);
    put32(out, none);
    put16(out, 0);
    put16(out, 0);
    put32(out, e == 0 ? none : entry_at[e - 1]);
    put32(out, e + 1 == entries ? none : entry_at[e + 1]);
    out += line + '\0';
  }
  for (std::size_t at = header.size(); at < out.size(); ++at) out[at] = static_cast<char>(out[at] ^ 0x1A);
  return out;
}

std::vector<std::string> attribute_values(const std::string& html, const std::string& name) {
  std::vector<std::string> values;
  // The leading space keeps "id" from matching inside "data-id". An attribute is therefore found
  // only after a space and with its value in double quotes; the value comes back as written, with
  // entities undecoded.
  const std::string key = " " + name + "=\"";
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    const std::size_t end = html.find('"', start);
    if (end == std::string::npos) break;
    values.push_back(html.substr(start, end - start));
  }
  return values;
}

namespace {

// A link's file from the page at `page` (both below the site's folder),
// as a path below that folder; empty when it leads out of the folder.
std::string resolved(const std::string& page, const std::string& file) {
  std::vector<std::string> parts;
  const std::string whole = page.substr(0, page.find_last_of('/') + 1) + file;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = whole.find('/', start);
    const std::string part = whole.substr(start, slash - start);
    if (part.empty()) return {};
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

}  // namespace

std::vector<std::string> broken_links(const fs::path& folder) {
  std::map<std::string, std::string> pages;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    files.insert(name);
    if (entry.path().extension() == ".html") pages[name] = file_text(entry.path());
  }
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [name, html] : pages) {
    const std::vector<std::string> found = attribute_values(html, "id");
    ids[name] = std::set<std::string>(found.begin(), found.end());
  }
  std::vector<std::string> faults;
  for (const auto& [name, html] : pages) {
    for (const char* attribute : {"href", "src", "action"}) {
      for (const std::string& link : attribute_values(html, attribute)) {
        const std::size_t hash = link.find('#');
        const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
        const std::string target = file.empty() ? name : resolved(name, file);
        if (link.find(':') != std::string::npos || target.empty()) {
          faults.push_back(name + ": " + attribute + " " + link + " is not a file of the site");
        } else if (files.count(target) == 0) {
          faults.push_back(name + ": " + attribute + " " + link + " leads to no file");
        } else if (hash != std::string::npos && ids[target].count(link.substr(hash + 1)) == 0) {
          faults.push_back(name + ": " + attribute + " " + link + " leads to no id of " + target);
        }
      }
    }
  }
  return faults;
}

std::string dumped_dom(const fs::path& page, const std::string& query, const std::vector<std::string>& options) {
  std::vector<std::string> all = options;
  all.push_back("--dump-dom");
  return run_chromium(page, all, query).output;
}

bool screenshot(const fs::path& page, const fs::path& png) {
  std::error_code ignored;
  // An old picture must go first, or its presence would pass for the success of this run. Chromium
  // runs in the page's folder, so png should be an absolute path.
  fs::remove(png, ignored);
  run_chromium(page, {"--window-size=1000,640", "--hide-scrollbars", "--screenshot=" + png.string()}, "");
  return fs::exists(png) && fs::file_size(png) > 0;
}

// Nested elements are not matched up: the first close ends the text. An empty result can also mean
// that nothing stands between the two.
std::string between(const std::string& text, const std::string& open, const std::string& close, std::size_t from) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace dbk::testing
