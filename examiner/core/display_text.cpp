// Display codes and code page 437, read once for every way of showing a line.
#include "display_text.h"

#include <algorithm>

#include "short_text.h"
#include "text.h"

namespace dbk {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = to_lower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

std::uint8_t hex_byte(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(hex_value(text[at]) * 16 + hex_value(text[at + 1]));
}

class RunBuilder {
 public:
  // `left` is how many bytes of the line are still to come, at most the
  // characters a new run can hold: its room is made once.
  void add(const TextLook& look, char32_t code, std::size_t left) { run(look, left) += code; }
  // Bytes without codes, each as its character of `page`, in one go.
  void add(const TextLook& look, std::u32string_view page, std::string_view bytes, std::size_t left) {
    std::u32string& text = run(look, left);
    const std::size_t from = text.size();
    text.resize(from + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) text[from + i] = page[static_cast<unsigned char>(bytes[i])];
  }
  std::vector<TextRun> take() { return std::move(runs_); }

 private:
  std::u32string& run(const TextLook& look, std::size_t left) {
    if (runs_.empty() || !(runs_.back().look == look)) {
      runs_.push_back({look, {}});
      runs_.back().text.reserve(left);
    }
    return runs_.back().text;
  }

  std::vector<TextRun> runs_;
};

}  // namespace

std::size_t display_code_length(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return 0;
  const char code = to_lower(text[at + 1]);
  if (code == 'b' || code == 'n' || code == 'r' || code == 'u' || code == '^') return 2;
  if ((code == 'a' || code == 'c') && at + 3 < text.size() && hex_value(text[at + 2]) >= 0 &&
      hex_value(text[at + 3]) >= 0)
    return 4;
  return 0;
}

std::vector<TextRun> display_runs(const StoredText& text) {
  const std::string line = expand_space_runs(text);
  const std::u32string_view page = code_page_437();
  RunBuilder runs;
  TextLook look;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = line[at] == '^' ? display_code_length(line, at) : 0;
    if (length == 0) {
      // Up to the next caret, which may begin a code.
      const std::size_t end = std::min(line.find('^', at + 1), line.size());
      runs.add(look, page, std::string_view(line).substr(at, end - at), line.size() - at);
      at = end;
      continue;
    }
    switch (to_lower(line[at + 1])) {
      case 'b': look.bold = !look.bold; break;
      case 'u': look.underline = !look.underline; break;
      case 'r': look.reverse = !look.reverse; break;
      case 'n': look = TextLook{}; break;
      case 'a':
        look.coloured = true;
        look.attribute = hex_byte(line, at + 2);
        break;
      case 'c': runs.add(look, page[hex_byte(line, at + 2)], line.size() - at); break;
      default: runs.add(look, U'^', line.size() - at); break;  // ^^
    }
    at += length;
  }
  return runs.take();
}

std::u32string display_characters(const StoredText& text) {
  std::u32string out;
  for (const TextRun& run : display_runs(text)) out += run.text;
  return out;
}

namespace {

// A line made anew from the start: `rewrite` appends what stands for the
// bytes at `at` and gives how many of them it took.
template <typename Rewrite>
StoredText rewritten(const StoredText& text, Rewrite rewrite) {
  StoredText out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) at += rewrite(out, at);
  return out;
}

constexpr char marker = static_cast<char>(run_marker);

}  // namespace

StoredText header_line(const StoredText& text) {
  return rewritten(text, [&](StoredText& out, std::size_t at) -> std::size_t {
    const std::size_t length = text[at] == '^' ? display_code_length(text, at) : 0;
    if (length != 0) {
      out.append(text, at, length);
      return length;
    }
    if (text[at] == '^') {
      out += "^^";  // a caret that is no code, which must not join the code of an FFh behind it
    } else if (text[at] == marker) {
      out += "^cFF";
    } else {
      out += text[at];
    }
    return 1;
  });
}

StoredText menu_line(const StoredText& text) {
  return rewritten(text, [&](StoredText& out, std::size_t at) -> std::size_t {
    if (text[at] == marker && at + 1 < text.size()) {
      out += ' ';
      return 2;  // the marker and its count
    }
    out += text[at];
    return 1;
  });
}

MenuView menu_as_shown(MenuView menu) {
  menu.title = menu_line(menu.title);
  for (StoredText& prompt : menu.prompts) prompt = menu_line(prompt);
  return menu;
}

std::u32string trimmed_characters(std::u32string_view text) {
  const std::size_t first = text.find_first_not_of(U' ');
  if (first == std::u32string_view::npos) return {};
  return std::u32string(text.substr(first, text.find_last_not_of(U' ') - first + 1));
}

std::u32string trimmed_display_characters(const StoredText& text) {
  return trimmed_characters(display_characters(text));
}

MenuView menu_as_stored(MenuView menu, MenuCuts& cuts) {
  const auto cut_text = [&](StoredText& text) {
    if (text.size() <= max_menu_text_length) return;
    text.resize(max_menu_text_length);
    cuts.texts = true;
  };
  cut_text(menu.title);
  if (menu.item_positions.size() > max_menu_items) {
    menu.item_positions.resize(max_menu_items);
    menu.item_fields.resize(max_menu_items);
    cuts.items = true;
  }
  if (menu.prompts.size() > menu.item_positions.size()) menu.prompts.resize(menu.item_positions.size());
  for (StoredText& prompt : menu.prompts) cut_text(prompt);
  return menu;
}

std::string menu_cuts_note(const MenuCuts& cuts) {
  if (!cuts.any()) return {};
  std::string note = "menus are shown as dbkl stores them:";
  if (cuts.texts) note += " titles and prompts cut to " + std::to_string(max_menu_text_length) + " characters";
  if (cuts.texts && cuts.items) note += ",";
  if (cuts.items) note += " only the first " + std::to_string(max_menu_items) + " items";
  return note;
}

}  // namespace dbk
