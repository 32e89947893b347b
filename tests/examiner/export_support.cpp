/*
 * Builds example databases with the real tools and takes exported pages apart for the tests. The
 * builders copy an example into the caller's temporary directory, run the tools in the order in
 * which one's output feeds the next, and return an empty name when a tool fails. The HTML helpers
 * search for plain strings and parse no markup, so they rely on the regular way in which the pages
 * are written. The browser helpers share one chromium launcher, which gives a run its own profile
 * and deletes it afterwards.
 */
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

// The first loop collects the file names and reads the pages, the second their ids. Links are
// checked last, because a page may link to one that the folder listing gives later.
std::vector<std::string> broken_links(const fs::path& folder) {
  std::map<std::string, std::string> pages;
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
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
        // A link such as "#menu1" has no file part and points into its own page, while "a.html#x"
        // splits into a.html and x.
        const std::string target = file.empty() ? name : file;
        // A colon catches links with a scheme and a slash catches paths out of the flat folder, so
        // these are faults even if the target exists.
        if (link.find(':') != std::string::npos || link.find('/') != std::string::npos) {
          faults.push_back(name + ": " + attribute + " " + link + " is not a file of the site");
        } else if (files.count(target) == 0) {
          // Tested before the id, so that a missing file is reported as such and not as a missing
          // id.
          faults.push_back(name + ": " + attribute + " " + link + " leads to no file");
        } else if (hash != std::string::npos && ids[target].count(link.substr(hash + 1)) == 0) {
          faults.push_back(name + ": " + attribute + " " + link + " leads to no id of " + target);
        }
      }
    }
  }
  return faults;
}

// The exit code is dropped: a failed run shows up as a page that lacks the text its test looks
// for.
std::string dumped_dom(const fs::path& page, const std::string& query) {
  return run_chromium(page, {"--dump-dom"}, query).output;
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
