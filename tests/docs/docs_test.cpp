// Tests of the documentation as a user meets it: the install into a
// prefix, the manual pages under groff, the guide DBKMAKE.NG built from
// its sources by the real dbkc and dbkl, and the complete ilcv.ini of
// ILCV.DOC read by the real ilcv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

#if DBK_HAVE_DB_WALKER
#include "db_walker.h"
#endif

namespace fs = std::filesystem;
using dbk::testing::run_tool;
using dbk::testing::RunResult;
using dbk::testing::TempDir;
using dbk::testing::tool_path;

namespace {

const fs::path docs_dir = DBK_DOCS_DIR;
const fs::path guide_sources_dir = docs_dir / "dbkmake";
const char* const manual_pages[] = {"dbkc.1", "dbkl.1", "ilcv.1", "dbkd.1"};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs a shell command line; its standard output and error both land in
// the result's output.
RunResult run_shell(const std::string& command, const fs::path& directory) {
  return run_tool("/bin/sh", {"-c", command + " 2>&1"}, directory);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool groff_installed() { return run_shell("command -v groff", fs::current_path()).exit_code == 0; }

std::vector<std::string> guide_sources() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(guide_sources_dir)) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the guide sources and the link file into a fresh directory, as a
// user who builds the guide by hand would.
void copy_guide_sources(const TempDir& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(guide_sources_dir)) {
    fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  }
}

// Every line that carries a message of the user's input or a failure.
std::vector<std::string> complaints(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Warning:") != std::string::npos || line.find("Error") != std::string::npos ||
        line.find("File not found") != std::string::npos || line.find("Couldn't") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

TEST(DocsInstall, InstalledDbkcAnswersHelp) {
  TempDir prefix;
  const RunResult install =
      run_shell(quoted(DBK_CMAKE_COMMAND) + " --install " + quoted(DBK_BINARY_DIR) + " --prefix " +
                    quoted(prefix.path()),
                prefix.path());
  ASSERT_EQ(install.exit_code, 0) << install.output;

  for (const char* program : {"dbkc", "dbkl", "ilcv", "dbkd"}) {
    if (!fs::exists(fs::path(DBK_BINARY_DIR) / "bin" / program)) continue;  // not built
    EXPECT_TRUE(fs::exists(prefix.path() / "bin" / program)) << program;
  }
  for (const char* page : manual_pages) {
    const fs::path installed = prefix.path() / "share/man/man1" / page;
    ASSERT_TRUE(fs::exists(installed)) << page;
    EXPECT_EQ(read_file(installed), read_file(docs_dir / "man" / page)) << page;
  }
  const fs::path doc = prefix.path() / "share/doc/dbk";
  ASSERT_TRUE(fs::exists(doc / "ILCV.DOC"));
  EXPECT_EQ(read_file(doc / "ILCV.DOC"), read_file(docs_dir / "ILCV.DOC"));
  ASSERT_TRUE(fs::exists(doc / "dbkmake.ng"));
  EXPECT_EQ(read_file(doc / "dbkmake.ng").substr(0, 2), "NG") << "the installed guide is incomplete";

  TempDir work;
  const RunResult help = run_tool((prefix.path() / "bin/dbkc").string(), {"/?"}, work.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage: DBKC [/?][/D][/Efile][/Wnn][/S] source [source...] \r\n"),
            std::string::npos)
      << help.output;
  EXPECT_NE(help.output.find("More in DBKMAKE.NG."), std::string::npos) << help.output;
}

TEST(DocsManualPages, RenderWithoutWarnings) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : manual_pages) {
    SCOPED_TRACE(page);
    const fs::path path = docs_dir / "man" / page;
    const RunResult check = run_shell("groff -man -Tutf8 -ww -z " + quoted(path), docs_dir);
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.output, "") << "groff complained";
  }
}

TEST(DocsManualPages, HaveTheUsualSections) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : manual_pages) {
    SCOPED_TRACE(page);
    const RunResult rendered =
        run_shell("groff -man -Tascii -P-cbou " + quoted(docs_dir / "man" / page), docs_dir);
    ASSERT_EQ(rendered.exit_code, 0) << rendered.output;
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
      const std::regex heading("(^|\n)" + std::string(section) + "\n");
      EXPECT_TRUE(std::regex_search(rendered.output, heading)) << "no section " << section;
    }
  }
}

namespace {

// A manual page as man shows it: plain ASCII, no bold or underline.
std::string rendered_page(const std::string& page) {
  const RunResult rendered = run_shell("groff -man -Tascii -P-cbou " + quoted(docs_dir / "man" / page), docs_dir);
  EXPECT_EQ(rendered.exit_code, 0) << rendered.output;
  return rendered.output;
}

// The lines of a rendered section, from below its heading to the next
// heading (a line that begins at the left margin).
std::vector<std::string> section_lines(const std::string& rendered, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream in(rendered);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const bool is_heading = !line.empty() && line[0] != ' ';
    if (inside && is_heading) break;
    if (inside) lines.push_back(line);
    if (line == heading) inside = true;
  }
  return lines;
}

std::size_t indent_of(const std::string& line) { return line.find_first_not_of(' '); }

// The subcommands that `dbkd --help` lists.
std::vector<std::string> dbkd_subcommands() {
  TempDir dir;
  const RunResult help = run_tool(tool_path("dbkd"), {"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0) << help.output;
  std::vector<std::string> names;
  std::istringstream lines(help.output.substr(std::min(help.output.find("Subcommands:"), help.output.size())));
  const std::regex listed("  ([a-z]+) +\\S.*");
  std::smatch match;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, match, listed)) names.push_back(match[1].str());
  return names;
}

}  // namespace

// Every line of a SYNOPSIS is one way to run the program, beginning with
// its name: two forms on one line read as one command.
TEST(DocsManualPages, SynopsisHasOneFormALine) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : manual_pages) {
    SCOPED_TRACE(page);
    const std::string program = fs::path(page).stem().string();
    const std::vector<std::string> lines = section_lines(rendered_page(page), "SYNOPSIS");
    std::size_t forms = 0;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      ++forms;
      EXPECT_TRUE(line == "       " + program || line.rfind("       " + program + " ", 0) == 0) << line;
    }
    EXPECT_GT(forms, 0u);
  }
}

// A command of an example is followed by a blank line before the text of
// the next one, so that the two do not read as one.
TEST(DocsManualPages, ExamplesStandApart) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : manual_pages) {
    SCOPED_TRACE(page);
    const std::vector<std::string> lines = section_lines(rendered_page(page), "EXAMPLES");
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty() || lines[i - 1].empty()) continue;
      EXPECT_FALSE(indent_of(lines[i]) < indent_of(lines[i - 1]))
          << "text right below a command:\n" << lines[i - 1] << "\n" << lines[i];
    }
  }
}

// Each subcommand of dbkd has its own line in the SYNOPSIS and heads its
// own paragraph in the DESCRIPTION, as its help lists them.
TEST(DocsManualPages, EveryDbkdSubcommandHasItsLineAndItsParagraph) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  const std::vector<std::string> subcommands = dbkd_subcommands();
  ASSERT_GE(subcommands.size(), 8u) << "the help lists no subcommands";
  const std::string rendered = rendered_page("dbkd.1");
  const std::vector<std::string> synopsis = section_lines(rendered, "SYNOPSIS");
  const std::vector<std::string> description = section_lines(rendered, "DESCRIPTION");
  for (const std::string& name : subcommands) {
    SCOPED_TRACE(name);
    const std::regex form("       dbkd " + name + "( .*)?");
    EXPECT_EQ(1, std::count_if(synopsis.begin(), synopsis.end(),
                               [&](const std::string& line) { return std::regex_match(line, form); }));
    // A tagged paragraph: the name at the margin of the text, below a blank
    // line or a subsection's heading, with its text beside it or on the
    // lines below.
    const std::regex tag("       " + name + "( {2,}\\S.*)?");
    std::size_t headed = 0;
    for (std::size_t i = 1; i < description.size(); ++i) {
      const std::string& above = description[i - 1];
      if ((above.empty() || indent_of(above) < 7) && std::regex_match(description[i], tag)) ++headed;
    }
    EXPECT_EQ(1u, headed) << "no paragraph of its own";
  }
}

// The keys that `dbkd view --help` lists, from the one table that the
// viewer's help screen shows, are the keys of the man page's VIEW KEYS.
TEST(DocsManualPages, ListTheKeysOfDbkdViewAsItsHelpDoes) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  const RunResult help = run_tool(tool_path("dbkd"), {"view", "--help"}, dir.path());
  ASSERT_EQ(help.exit_code, 0) << help.output;
  const std::size_t keys_at = help.output.find("\nKeys:\n");
  ASSERT_NE(keys_at, std::string::npos) << help.output;
  const auto tags = [](const std::string& text, const std::string& margin) {
    std::vector<std::string> found;
    const std::regex tagged(margin + "(\\S+( \\S+)*)  +\\S.*");
    std::istringstream lines(text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, match, tagged)) found.push_back(match[1].str());
    return found;
  };
  const std::vector<std::string> in_help = tags(help.output.substr(keys_at), "  ");
  std::string section;
  for (const std::string& line : section_lines(rendered_page("dbkd.1"), "VIEW KEYS")) section += line + "\n";
  EXPECT_GE(in_help.size(), 15u) << help.output;
  EXPECT_EQ(in_help, tags(section, "       ")) << section;
}

TEST(DocsManualPages, DescribeEverySwitchOfTheHelpText) {
  if (!groff_installed()) GTEST_SKIP() << "groff is not installed";
  for (const std::string program : {"dbkc", "dbkl", "ilcv"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    const RunResult help = run_tool(tool_path(program), {"/?"}, dir.path());
    ASSERT_EQ(help.exit_code, 0) << help.output;
    const RunResult page =
        run_shell("groff -man -Tascii -P-cbou " + quoted(docs_dir / "man" / (program + ".1")), docs_dir);
    ASSERT_EQ(page.exit_code, 0) << page.output;
    const std::size_t start = page.output.find("\nOPTIONS\n");
    const std::size_t stop = page.output.find("\nEXIT STATUS\n");
    ASSERT_TRUE(start != std::string::npos && stop != std::string::npos && start < stop) << page.output;
    const std::string options = page.output.substr(start, stop - start);

    // The help text lists each switch as two blanks, the switch, two blanks.
    const std::regex listed("\r\n  (/.)  ");
    int switches = 0;
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), listed), end; it != end; ++it) {
      ++switches;
      EXPECT_NE(options.find((*it)[1].str()), std::string::npos) << (*it)[1].str() << " is not described";
    }
    EXPECT_GT(switches, 0) << help.output;
  }
}

TEST(DocsGuide, BuildsWithoutWarningsFromItsSources) {
  TempDir dir;
  copy_guide_sources(dir);
  const std::vector<std::string> sources = guide_sources();
  ASSERT_FALSE(sources.empty());

  // No shell stands in between: dbkc expands the pattern itself.
  const RunResult compile = run_tool(tool_path("dbkc"), {"*.txt"}, dir.path());
  EXPECT_EQ(compile.exit_code, 0) << compile.output;
  EXPECT_EQ(joined(complaints(compile.output)), "") << compile.output;
  for (const std::string& source : sources) {
    const std::string object = fs::path(source).stem().string() + ".ngo";
    EXPECT_TRUE(dir.exists(object)) << object;
    std::string compiling = "  Compiling " + source + "\r\n";
    EXPECT_NE(compile.output.find(compiling), std::string::npos) << source;
  }

  const RunResult link = run_tool(tool_path("dbkl"), {"dbkmake.lnk"}, dir.path());
  EXPECT_EQ(link.exit_code, 0) << link.output;
  EXPECT_EQ(joined(complaints(link.output)), "") << link.output;

  // Every source is reached from the menus or through "!file:" exactly
  // once: none is left out, none is linked twice.
  std::smatch linked;
  ASSERT_TRUE(std::regex_search(link.output, linked, std::regex(R"(Linked:  \.ngo: +(\d+),)"))) << link.output;
  EXPECT_EQ(std::stoul(linked[1].str()), sources.size());
  for (const std::string& source : sources) {
    const std::string listed = "     " + fs::path(source).stem().string() + ".ngo\r\n";
    EXPECT_NE(link.output.find(listed), std::string::npos) << source << " is not linked";
  }

  const std::string database = dir.read("dbkmake.ng");
  ASSERT_GE(database.size(), 378u);
  EXPECT_EQ(database.substr(0, 2), "NG") << "the database is incomplete";
  EXPECT_NE(database.find("DBKMAKE - the DBK guide tools"), std::string::npos) << "title missing";

#if DBK_HAVE_DB_WALKER
  // Every menu item, list item and see-also name leads somewhere: the guide
  // has no dead link.
  dbk::testing::DatabaseSummary summary;
  const std::optional<std::string> fault = dbk::testing::walk_database_file(database, &summary);
  EXPECT_FALSE(fault.has_value()) << *fault;
  EXPECT_EQ(summary.unresolved_targets, 0u);
  EXPECT_GT(summary.see_also_targets, 0u);
  EXPECT_GT(summary.menus, 1u);
#endif
}

TEST(DocsGuide, SourcesKeepWithinTheLimitsOfAReader) {
  // Text lines are shown on a screen of 80 columns; see-also lines and
  // comment lines are not shown as text.
  for (const std::string& source : guide_sources()) {
    std::istringstream lines(read_file(guide_sources_dir / source));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      if (line.rfind("!seealso:", 0) == 0 || line.rfind("'", 0) == 0) continue;
      EXPECT_LE(line.size(), 76u) << source << " line " << number;
      EXPECT_EQ(line.find('\t'), std::string::npos) << source << " line " << number;
    }
  }
}

namespace {

// The complete ilcv.ini of ILCV.DOC, from its first line to the empty
// line that ends it, with CR LF line ends.
std::string documented_setup() {
  std::istringstream lines(read_file(docs_dir / "ILCV.DOC"));
  std::string setup;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "; ilcv.ini - convert the whole interrupt list") inside = true;
    if (!inside) continue;
    if (line.empty()) break;
    setup += line + "\r\n";
  }
  return setup;
}

// The values of the lines of one key ("if=", "df=", "uf="), in order.
std::vector<std::string> setup_values(const std::string& setup, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(setup);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key, 0) == 0) values.push_back(line.substr(key.size()));
  }
  return values;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A made-up list in the shape of the real one, under the names that the
// documented ilcv.ini gives: the first part begins with a section, the
// parts hold interrupt entries in ascending order from 00 to FF, the side
// lists have separators with a category and a title line, the plain texts
// are plain.
void write_made_up_list(const TempDir& dir, const std::string& setup) {
  const std::vector<std::string> parts = setup_values(setup, "if=");
  const std::string dashes(40, '-');
  const int per_part = (256 + static_cast<int>(parts.size()) - 1) / static_cast<int>(parts.size());
  int number = 0;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    std::vector<std::string> lines;
    if (part == 0) {
      lines = {"A preamble that is not converted.", "--------!---NOTES" + dashes, "Notes of the list.", ""};
    }
    for (int entry = 0; entry < per_part && number <= 0xFF; ++entry, ++number) {
      char separator[64];
      char first[64];
      std::snprintf(separator, sizeof separator, "--------%c-%02X%02X", "BDM"[entry % 3], number, entry);
      std::snprintf(first, sizeof first, "INT %02X - MADE-UP - FUNCTION %02X - DOES A THING", number, entry);
      lines.insert(lines.end(), {separator + dashes, first, "\tAH = 00h", "Return: a ^ caret", ""});
    }
    dir.write("list/" + parts[part], crlf_lines(lines));
  }
  for (const std::string& side : setup_values(setup, "df=")) {
    std::vector<std::string> lines = {"Text in front of the first separator."};
    for (int entry = 0; entry < 4; ++entry) {
      const std::string title = "00" + std::to_string(40 + entry) + "\tEntry " + std::to_string(entry);
      lines.insert(lines.end(), {"----------P00" + std::to_string(40 + entry) + dashes, title, "'quoted", ""});
    }
    dir.write("list/" + side, crlf_lines(lines));
  }
  for (const std::string& plain : setup_values(setup, "uf=")) {
    dir.write("list/" + plain, crlf_lines({"A plain text.", "", "Its second paragraph."}));
  }
}

}  // namespace

TEST(DocsIlcvManual, CompleteSetupFileIsAccepted) {
  // The list itself is not here, so ilcv must get past the setup file
  // (exit code 4 would mean it is wrong) and stop at the first missing
  // part of the list.
  const std::string setup = documented_setup();
  ASSERT_FALSE(setup.empty()) << "ILCV.DOC holds no complete ilcv.ini";

  TempDir dir;
  dir.write("ilcv.ini", setup);
  const RunResult run = run_tool(tool_path("ilcv"), {}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(run.output.find("Error in .ini file."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Cannot open file: \r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("list.a\r\n"), std::string::npos) << "not the first interrupt file" << run.output;
}

TEST(DocsIlcvManual, ThreeCommandsTurnTheListIntoADatabase) {
  const std::string setup = documented_setup();
  ASSERT_FALSE(setup.empty()) << "ILCV.DOC holds no complete ilcv.ini";
  TempDir dir;
  write_made_up_list(dir, setup);
  dir.write("work/ilcv.ini", setup);
  const fs::path work = dir.path() / "work";

  const RunResult convert = run_tool(tool_path("ilcv"), {}, work);
  ASSERT_EQ(convert.exit_code, 0) << convert.output;
  EXPECT_NE(convert.output.find("  Ok.\r\n"), std::string::npos) << convert.output;

  const RunResult compile = run_tool(tool_path("dbkc"), {"/S", "rb*.asc"}, work);
  EXPECT_EQ(compile.exit_code, 0) << compile.output;
  EXPECT_EQ(joined(complaints(compile.output)), "") << compile.output;

  const RunResult link = run_tool(tool_path("dbkl"), {"zovo.lcf"}, work);
  ASSERT_EQ(link.exit_code, 0) << link.output;
  EXPECT_EQ(joined(complaints(link.output)), "") << link.output;
  const std::string database = dir.read("work/zovo.ng");
  ASSERT_GE(database.size(), 378u);
  EXPECT_EQ(database.substr(0, 2), "NG");

  // Every numbered source that ilcv wrote is part of the database.
  std::size_t sources = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".asc") ++sources;
  }
  std::smatch linked;
  ASSERT_TRUE(std::regex_search(link.output, linked, std::regex(R"(Linked:  \.ngo: +(\d+),)"))) << link.output;
  EXPECT_EQ(std::stoul(linked[1].str()), sources);

#if DBK_HAVE_DB_WALKER
  const std::optional<std::string> fault = dbk::testing::walk_database_file(database);
  EXPECT_FALSE(fault.has_value()) << *fault;
#endif
}
