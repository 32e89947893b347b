// dbkd check on the texts the databases are made from: a guide source or a
// link file, told apart by their keyword lines. It warns, by line number,
// of what would look broken in a reader once compiled and linked.
#include <algorithm>
#include <string>
#include <string_view>

#include "guide_lines.h"
#include "examiner.h"
#include "short_text.h"

namespace dbk {

namespace {

constexpr std::size_t longest_source_line = 1023;

struct SourceLine {
  std::size_t number = 0;
  ConstBytes text;  // without its line end
};

// Lines end at CR LF, a lone CR or a lone LF; a Ctrl-Z that is the last
// byte is the end-of-file mark.
std::vector<SourceLine> split_lines(ConstBytes file) {
  if (!file.empty() && file.back() == end_of_file_mark) file = file.first(file.size() - 1);
  std::vector<SourceLine> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = start;
    while (end < file.size() && file[end] != carriage_return && file[end] != line_feed) ++end;
    lines.push_back({lines.size() + 1, file.subspan(start, end - start)});
    if (end < file.size() && file[end] == carriage_return) ++end;
    if (end < file.size() && file[end] == line_feed) ++end;
    start = end;
  }
  return lines;
}

std::optional<KeywordMatch> keyword_of(const SourceLine& line, std::span<const Keyword> keywords) {
  return match_keyword(line.text, 0, keywords);
}

bool is_comment(const SourceLine& line) {
  return !line.text.empty() && line.text[0] == '\'' && (line.text.size() < 2 || line.text[1] != '\'');
}

// The width of a text with its tabs expanded to stops every 8 columns.
std::size_t expanded_width(ConstBytes text) {
  std::size_t column = 0;
  for (const Byte c : text) column = c == tab ? tab_stop(column) : column + 1;
  return column;
}

ConstBytes trimmed(ConstBytes text) {
  while (!text.empty() && is_blank(text.front()) == CharClass::blank) text = text.subspan(1);
  while (!text.empty() && is_blank(text.back()) == CharClass::blank) text = text.first(text.size() - 1);
  return text;
}

class SourceHazards {
 public:
  SourceHazards(const Examination& examination, const ExaminerSettings& settings, ExaminerOutput& output)
      : examination_(examination), settings_(settings), output_(output), text_(examination.whole_file()), lines_(split_lines(text_)) {}

  SourceCheck run() {
    // A guide source may show a link file's lines as its text; a link
    // file has no guide keyword line.
    const auto has_keyword = [this](std::span<const Keyword> keywords) {
      return std::any_of(lines_.begin(), lines_.end(),
                         [keywords](const SourceLine& line) { return keyword_of(line, keywords).has_value(); });
    };
    const bool link_file = has_keyword(link_keywords) && !has_keyword(guide_keywords);
    if (link_file) {
      check_link_file();
    } else {
      check_guide_source();
    }
    return {link_file, warnings_};
  }

 private:
  void warn(const SourceLine& line, const std::string& text) {
    output_.err += examination_.name + ":" + std::to_string(line.number) + ": warning: " + text + "\n";
    ++warnings_;
  }

  std::string quoted(ConstBytes text) const { return quoted_text(StoredText(as_text(text)), settings_); }

  void check_guide_source() {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      const SourceLine& line = lines_[k];
      if (is_comment(line)) continue;
      if (expanded_width(line.text) > longest_source_line)
        warn(line, "a line of " + std::to_string(expanded_width(line.text)) + " characters; the compiler holds " +
                       std::to_string(longest_source_line));
      const std::optional<KeywordMatch> keyword = keyword_of(line, guide_keywords);
      if (!keyword) {
        check_text(line, line.text);
      } else if (keyword->kind == kind_short) {
        check_text(line, line.text.subspan(keyword->after_colon));
        check_short_has_entry(k, keyword->after_colon);
      } else if (keyword->kind == kind_see_also) {
        check_see_also(line, keyword->after_colon);
      }
    }
  }

  // A short entry with neither text nor a "!file:" line leads nowhere.
  void check_short_has_entry(std::size_t k, std::size_t after_colon) {
    std::size_t next = k + 1;
    while (next < lines_.size() && is_comment(lines_[next])) ++next;
    if (next < lines_.size()) {
      const std::optional<KeywordMatch> keyword = keyword_of(lines_[next], guide_keywords);
      if (!keyword || keyword->kind != kind_short) return;
    }
    warn(lines_[k], "short entry " + quoted(lines_[k].text.subspan(after_colon)) +
                        " has no text and no !file: line: it leads nowhere");
  }

  void check_see_also(const SourceLine& line, std::size_t at) {
    std::size_t names = 0;
    const ConstBytes text = line.text;
    while (at < text.size()) {
      while (at < text.size() && is_blank(text[at]) == CharClass::blank) ++at;
      if (at >= text.size()) break;
      const std::optional<ScannedName> name = scan_name(text, at, text.size());
      if (!name) break;  // the compiler refuses the line
      ++names;
      at = name->end;
      while (at < text.size() && is_blank(text[at]) != CharClass::blank) ++at;
    }
    if (names > max_shown_see_also)
      warn(line, std::to_string(names) + " see-also names; readers show at most 20");
  }

  void check_text(const SourceLine& line, ConstBytes text) {
    const StoredText stored(as_text(text));
    for (std::size_t at = 0; at < stored.size(); ++at) {
      if (static_cast<Byte>(stored[at]) == run_marker) {
        warn(line, "a byte FFh, which readers take for the marker of a space run");
      } else if (stored[at] == '^') {
        const std::size_t length = display_code_length(stored, at);
        if (length == 0) {
          warn(line, "unknown display code " + quoted_text(stored.substr(at, 2), settings_));
        } else {
          at += length - 1;
        }
      }
    }
  }

  void check_link_file() {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      const std::optional<KeywordMatch> keyword = keyword_of(lines_[k], link_keywords);
      if (!keyword) continue;
      const ConstBytes argument = trimmed(lines_[k].text.subspan(keyword->after_colon));
      if (keyword->kind == kind_name) {
        check_length(lines_[k], "the title", argument, max_title_length);
      } else if (keyword->kind == kind_menu) {
        check_length(lines_[k], "the menu title", argument, max_menu_text_length);
        check_menu_items(k + 1);
      }
    }
  }

  // The item lines below a "!menu:" line, up to the next keyword line: a
  // prompt, blanks, and the object file as the last word.
  void check_menu_items(std::size_t k) {
    for (; k < lines_.size() && !keyword_of(lines_[k], link_keywords); ++k) {
      if (is_comment(lines_[k])) continue;
      ConstBytes item = trimmed(lines_[k].text);
      std::size_t last_blank = item.size();
      while (last_blank > 0 && is_blank(item[last_blank - 1]) != CharClass::blank) --last_blank;
      if (last_blank == 0) continue;  // the linker refuses it
      check_length(lines_[k], "the prompt", trimmed(item.first(last_blank)), max_menu_text_length);
    }
  }

  void check_length(const SourceLine& line, const std::string& what, ConstBytes text, std::size_t limit) {
    const std::size_t width = expanded_width(text);
    if (width > limit)
      warn(line, what + " " + quoted(text) + " has " + std::to_string(width) + " characters; the linker keeps " +
                     std::to_string(limit));
  }

  const Examination& examination_;
  const ExaminerSettings& settings_;
  ExaminerOutput& output_;
  std::vector<Byte> text_;
  std::vector<SourceLine> lines_;
  std::size_t warnings_ = 0;
};

}  // namespace

bool is_source_text(const Examination& examination) {
  if (examination.index.kind != GuideFileKind::unknown) return false;
  const std::vector<Byte> file = examination.whole_file();
  return std::find(file.begin(), file.end(), Byte{0}) == file.end();
}

SourceCheck check_source_text(const Examination& examination, const ExaminerSettings& settings,
                              ExaminerOutput& output) {
  return SourceHazards(examination, settings, output).run();
}

}  // namespace dbk
