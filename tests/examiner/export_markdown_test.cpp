// dbkd markdown as a code host shows it: the anchor rule by a table, and
// the real program's documents, one and split, rendered by cmark-gfm in
// its safe mode, as a code host renders them. cmark-gfm gives headings no
// ids, so the test gives them the code hosts' ids itself, from each
// heading's rendered text, with the letters of the C library's own
// Unicode tables, independently of dbkd's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <locale>
#include <map>
#include <regex>
#include <set>

#include "code_page.h"
#include "export_support.h"
#include "markdown_anchors.h"
#include "named_cases.h"

namespace dbk::testing {
namespace {

namespace fs = std::filesystem;
using dbk::testing::PrintTo;

struct AnchorCase {
  std::string name;
  std::u32string text;
  std::string anchor;
};

class HeadingAnchor : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(HeadingAnchor, IsTheCodeHostsAnchorOfTheText) {
  EXPECT_EQ(GetParam().anchor, heading_anchor(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, HeadingAnchor,
    ::testing::Values(
        AnchorCase{"words", U"Lines and line ends", "lines-and-line-ends"},
        AnchorCase{"punctuation dropped", U"Lines, kinds (and) tabs!", "lines-kinds-and-tabs"},
        AnchorCase{"each space a hyphen", U"INT 21 - DOS  4Ch", "int-21---dos--4ch"},
        AnchorCase{"hyphens, underscores and digits kept", U"see-also_list 2", "see-also_list-2"},
        AnchorCase{"ASCII punctuation all dropped", U"!\"#$%&'()*+,./:;<=>?@[\\]^`{|}~x", "x"},
        AnchorCase{"Latin-1 capitals lowered", U"\u00C4\u00D6\u00DC \u00C9\u00C7\u00D1\u00C6\u00C5", "\u00E4\u00F6\u00FC-\u00E9\u00E7\u00F1\u00E6\u00E5"},
        AnchorCase{"sharp s, micro, ordinals kept", U"\u00DF\u00B5\u00AA\u00BA\u0192\u207F", "\u00DF\u00B5\u00AA\u00BA\u0192\u207F"},
        AnchorCase{"Greek capitals lowered", U"\u0393\u03A3\u03A6\u0398\u03A9 \u03B1\u03C0", "\u03B3\u03C3\u03C6\u03B8\u03C9-\u03B1\u03C0"},
        AnchorCase{"symbols, fractions, superscript two and boxes dropped",
                   U"\u00BD\u00B2\u00B1\u00F7\u00D7\u2302\u263A\u2591\u2550\u00A0\u00A2x", "x"},
        AnchorCase{"hyphens and spaces left", U"*** --- ***", "-----"},
        AnchorCase{"empty", U"", ""}),
    case_name);

// Headings in a document's order and the anchors they get.
struct RepeatCase {
  std::string name;
  std::vector<std::u32string> texts;
  std::vector<std::string> anchors;
};

class HeadingAnchorRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(HeadingAnchorRepeats, GetTheFirstNumberNotTaken) {
  HeadingAnchors anchors;
  std::vector<std::string> taken;
  for (const std::u32string& text : GetParam().texts) taken.push_back(anchors.take(text));
  EXPECT_EQ(GetParam().anchors, taken);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, HeadingAnchorRepeats,
    ::testing::Values(RepeatCase{"distinct", {U"A", U"B"}, {"a", "b"}},
                      RepeatCase{"repeats numbered from 1", {U"A", U"a", U"A!"}, {"a", "a-1", "a-2"}},
                      RepeatCase{"a number taken by a heading of its own", {U"A", U"A 1", U"A"}, {"a", "a-1", "a-2"}},
                      RepeatCase{"a heading whose anchor a repeat took", {U"A", U"A", U"A-1"}, {"a", "a-1", "a-1-1"}},
                      RepeatCase{"empty ones", {U"*", U"?"}, {"", "-1"}}),
    case_name);

// --- the documents as cmark-gfm renders them ---

// cmark-gfm in its safe mode (no --unsafe) with the extensions of code
// hosts.
std::string rendered(const fs::path& markdown) {
  const RunResult run =
      run_tool("/bin/sh",
               {"-c", "exec cmark-gfm --to html -e table -e strikethrough -e autolink -e tagfilter \"$0\"",
                markdown.string()},
               markdown.parent_path());
  EXPECT_EQ(0, run.exit_code) << markdown;
  return run.output;
}

std::wstring wide(const std::string& utf8) {
  std::wstring out;
  for (std::size_t k = 0; k < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[k]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    wchar_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t m = 1; m < length && k + m < utf8.size(); ++m) c = (c << 6) | (utf8[k + m] & 0x3F);
    out += c;
    k += length;
  }
  return out;
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) append_utf8(out, static_cast<char32_t>(c));
  return out;
}

// The text of an HTML fragment as a browser shows it.
std::string shown_text(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  for (const auto& [entity, character] :
       std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    text = std::regex_replace(text, std::regex(entity), character);
  return text;
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

// The ids a code host gives a document's headings, in order: the text
// lowered, letters, digits, '-' and '_' kept, each space a '-', and a
// repeat numbered by the first "-N" not taken.
class CodeHostIds {
 public:
  std::string id_of(const std::string& heading_text) {
    static const std::locale unicode("C.UTF-8");
    const auto& letters = std::use_facet<std::ctype<wchar_t>>(unicode);
    std::wstring slug;
    for (const wchar_t c : wide(heading_text)) {
      if (c == L' ')
        slug += L'-';
      else if (c == L'-' || c == L'_' || letters.is(std::ctype_base::alnum, c))
        slug += letters.tolower(c);
    }
    const std::string plain = narrow(slug);
    std::string id = plain;
    for (int repeat = 1; seen_.count(id) != 0; ++repeat) id = plain + "-" + std::to_string(repeat);
    seen_.insert(id);
    return id;
  }

 private:
  std::set<std::string> seen_;
};

// One rendered Markdown file: its headings' ids with their texts, and its
// links with their texts.
struct RenderedFile {
  std::string html;
  std::map<std::string, std::string> headings;           // id -> text
  std::vector<std::pair<std::string, std::string>> links;  // href (decoded) -> text
  std::vector<std::pair<std::string, std::string>> list_links;  // the links that are a list's item
};

RenderedFile render_file(const fs::path& markdown) {
  RenderedFile file;
  file.html = rendered(markdown);
  CodeHostIds ids;
  const std::regex heading("<h([1-6])>(.*?)</h\\1>"), link("<a href=\"([^\"]*)\">(.*?)</a>"),
      item("<li><a href=\"([^\"]*)\">(.*?)</a></li>");
  for (std::sregex_iterator at(file.html.begin(), file.html.end(), heading), end; at != end; ++at) {
    const std::string text = shown_text((*at)[2]);
    file.headings.emplace(ids.id_of(text), text);
  }
  for (std::sregex_iterator at(file.html.begin(), file.html.end(), link), end; at != end; ++at)
    file.links.emplace_back(percent_decoded(shown_text((*at)[1])), shown_text((*at)[2]));
  for (std::sregex_iterator at(file.html.begin(), file.html.end(), item), end; at != end; ++at)
    file.list_links.emplace_back(percent_decoded(shown_text((*at)[1])), shown_text((*at)[2]));
  return file;
}

// What is wrong with the rendered Markdown files of a folder: raw HTML
// that safe mode left out, and links that lead to no heading (or, for an
// item of a list, to one of another text than the item's). One line per
// fault; `links` counts the links.
std::vector<std::string> faults_of(const std::map<std::string, RenderedFile>& files, std::size_t& links) {
  std::vector<std::string> faults;
  for (const auto& [name, file] : files) {
    if (file.html.find("raw HTML omitted") != std::string::npos) faults.push_back(name + ": raw HTML omitted");
    const auto target_of = [&](const std::string& href) -> const std::string* {
      const std::size_t hash = href.find('#');
      const auto found = files.find(hash == 0 ? name : href.substr(0, hash));
      if (found == files.end()) return nullptr;
      static const std::string whole_file;
      if (hash == std::string::npos) return &whole_file;
      const auto heading = found->second.headings.find(href.substr(hash + 1));
      return heading == found->second.headings.end() ? nullptr : &heading->second;
    };
    for (const auto& [href, text] : file.links) {
      if (href.find(':') != std::string::npos) continue;  // an e-mail address, which code hosts link too
      ++links;
      if (!target_of(href)) faults.push_back(name + ": " + href + " (" + text + ") leads to no heading");
    }
    for (const auto& [href, text] : file.list_links) {
      const std::string* heading = target_of(href);
      // A heading told by its offset too, since its text gives no anchor.
      if (heading && href.find('#') != std::string::npos && *heading != text && !heading->starts_with(text + " @"))
        faults.push_back(name + ": item " + text + " leads to heading " + *heading);
    }
  }
  return faults;
}

TEST(MarkdownInSafeMode, EveryLinkLeadsToItsHeadingAndNoRawHtmlIsLeftInOneDocumentAndSplit) {
  for (const auto& database : whole_export_databases) {
    SCOPED_TRACE(database.name);
    TempDir dir;
    const std::string name = database.build(dir);
    ASSERT_FALSE(name.empty());
    // One document.
    ASSERT_EQ(0, run_dbkd(dir, {"markdown", name, "-o", "one.md"}).exit_code);
    std::size_t links = 0;
    EXPECT_EQ(std::vector<std::string>{}, faults_of({{"one.md", render_file(dir / "one.md")}}, links));
    EXPECT_GT(links, 5u);
    // Split: every link within a file and across them.
    const DbkdRun split = run_dbkd(dir, {"markdown", name, "-o", "parts", "--split"});
    ASSERT_EQ(0, split.exit_code) << split.err;
    std::map<std::string, RenderedFile> files;
    for (const auto& entry : fs::directory_iterator(dir / "parts"))
      files.emplace(entry.path().filename().string(), render_file(entry.path()));
    EXPECT_EQ(split.out, "parts: " + std::to_string(files.size()) + " files written; open parts/index.md\n");
    ASSERT_EQ(1u, files.count("index.md"));
    // A file for each short list, and one for each long entry that a menu
    // item leads to.
    std::size_t lists = 0, list_files = 0;
    for (const std::string& line : lines_of(run_dbkd(dir, {"info", name}).out))
      if (line.rfind("short lists:", 0) == 0) lists = std::stoul(line.substr(line.find(':') + 1));
    for (const auto& [file, rendered_file] : files) list_files += file[0] == 's';
    EXPECT_EQ(lists, list_files);
    std::size_t split_links = 0;
    EXPECT_EQ(std::vector<std::string>{}, faults_of(files, split_links));
    // The same links, and one up from each file but the index.
    EXPECT_EQ(links + files.size() - 1, split_links);
    std::size_t across = 0;
    for (const auto& [file, rendered_file] : files)
      for (const auto& [href, text] : rendered_file.links) across += href.find(".md") != std::string::npos;
    EXPECT_GT(across, 2 * files.size());
  }
}

// Every text that Markdown could read as markup shows as it is: the
// titles of lists and entries, the names of see-also lists, the credits
// and the text.
TEST(MarkdownInSafeMode, EveryTextShowsAsItIsAndLinksStillLead) {
  const std::vector<std::string> titles = {
      "*a* _b_ **c** ~~d~~ `e`",  "<b>bold</b> &amp; &lt;", "[x](y) ![i](j.png) <http://x.org> http://y.org/a_b www.z.org",
      "- a list item",          "+ another",               "1. an ordered one",
      "2) and another",         "# a heading #",           "a | table | row",
      "$x$ and $y$ a_b@c.org",           "\\ back \\* slash",      "> quoted",
      "---",                    "***",                     "x :smile:",
  };
  std::string source;
  for (const std::string& title : titles) source += "!short: " + title + "\r\n" + title + "\r\n";
  source += "!short: Last\r\nText\r\n!seealso:";
  for (const std::string& title : titles) source += " \"" + title + "\"";
  source += "\r\n";
  TempDir dir;
  ASSERT_FALSE(build_database(dir, {{"a.txt", source}}, "!name: <i>M</i>\r\n!menu: *Menu*\r\n  <First>  a.ngo\r\n").empty());
  ASSERT_EQ(0, run_dbkd(dir, {"markdown", "fixture.ng", "-o", "m.md"}).exit_code);
  const RenderedFile file = render_file(dir / "m.md");
  std::size_t links = 0;
  EXPECT_EQ(std::vector<std::string>{}, faults_of({{"m.md", file}}, links));
  EXPECT_EQ(2 * titles.size() + 2, links);  // the menu's item, the list's and the see-also names
  std::set<std::string> headings;
  for (const auto& [id, text] : file.headings) headings.insert(text);
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    // A title that gives no anchor is told by its offset.
    const bool found = headings.count(title) == 1 || std::any_of(headings.begin(), headings.end(), [&](const auto& h) {
                         return h.rfind(title + " @", 0) == 0;
                       });
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(1u, headings.count("<i>M</i>"));
  EXPECT_EQ(1u, headings.count("*Menu*"));
  for (const char* markup : {"<em>", "<strong>", "<del>", "<code>", "<img", "<table", "<blockquote", "<ol", "<hr",
                             "<b>", "<i>"})
    EXPECT_EQ(std::string::npos, file.html.find(markup)) << markup;
}

TEST(MarkdownSplit, IsWrittenAsASiteIs) {
  TempDir dir;
  const std::string name = build_example_guide(dir);
  ASSERT_FALSE(name.empty());
  const std::set<std::string> parts = {"index.md", "s0000482.md", "s0002159.md"};
  const auto files_of = [&](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / folder)) names.insert(entry.path().filename().string());
    return names;
  };
  const DbkdRun no_folder = run_dbkd(dir, {"markdown", name, "--split"});
  EXPECT_EQ(2, no_folder.exit_code);
  EXPECT_EQ(name + ": error: --split writes files into a folder: give -o DIR\n", no_folder.err);
  EXPECT_EQ("", no_folder.out);

  ASSERT_EQ(0, run_dbkd(dir, {"markdown", name, "-o", "parts", "--split"}).exit_code);
  EXPECT_EQ(parts, files_of("parts"));
  const std::string index = dir.read("parts/index.md");
  EXPECT_NE(std::string::npos, index.find("- [Keywords](s0002159.md#keywords)\n")) << index;
  EXPECT_EQ(0u, dir.read("parts/s0002159.md").find("Up: [The guide source format](index.md)\n\n## Keywords\n"));

  // A folder that holds anything is replaced only with --force, and then
  // whole: what was there goes.
  dir.write("parts/old.md", "old");
  const DbkdRun refused = run_dbkd(dir, {"markdown", name, "-o", "parts", "--split"});
  EXPECT_EQ(2, refused.exit_code);
  EXPECT_EQ("parts: error: the folder is not empty (--force replaces it)\n", refused.err);
  const DbkdRun forced = run_dbkd(dir, {"markdown", name, "-o", "parts", "--split", "--force"});
  EXPECT_EQ(0, forced.exit_code) << forced.err;
  EXPECT_EQ(parts, files_of("parts"));
  EXPECT_EQ(index, dir.read("parts/index.md"));
  // An empty folder is written into, index.md last.
  fs::create_directory(dir / "empty");
  ASSERT_EQ(0, run_dbkd(dir, {"markdown", name, "-o", "empty", "--split"}).exit_code);
  EXPECT_EQ(parts, files_of("empty"));
  // The split files hold the one document's pages, each once.
  const std::string whole = run_dbkd(dir, {"markdown", name}).out;
  for (const std::string& part : parts) {
    const std::string text = dir.read("parts/" + part);
    for (std::size_t at = text.find("\n### "); at != std::string::npos; at = text.find("\n### ", at + 1)) {
      const std::string heading = text.substr(at, text.find('\n', at + 1) - at);
      EXPECT_NE(std::string::npos, whole.find(heading)) << heading;
    }
  }
}

}  // namespace
}  // namespace dbk::testing
