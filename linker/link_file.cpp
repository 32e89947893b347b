// Pass 1: the link file. It gives the database title, up to five credit
// lines and one to nine menus whose items name the object files to link.
#include <algorithm>
#include <string>

#include "guide_lines.h"
#include "input_window.h"
#include "linker.h"
#include "messages.h"
#include "text.h"

namespace dbk {
namespace {

using FieldFailure = std::optional<std::string_view>;

enum class LineKind { keyword, comment, ordinary };

// One line of the link file: [start, end) is its text, `next` the start of
// the line behind it.
struct LinkLine {
  LineKind kind = LineKind::ordinary;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  std::size_t after_colon = 0;
  std::uint8_t keyword = 0;
};

bool is_space_or_tab(Byte c) { return is_blank(c) == CharClass::blank; }

std::size_t line_end(ConstBytes data, std::size_t position) {
  const auto found = std::find(data.begin() + static_cast<std::ptrdiff_t>(position), data.end(),
                               carriage_return);
  return static_cast<std::size_t>(found - data.begin());
}

std::size_t next_line_start(ConstBytes data, std::size_t position) {
  return skip_line(data, position).value_or(data.size());
}

// The line at `position`; nothing at the end of the data. A lone quote as
// the last byte of the data ends it as well, as the guide source scanner does.
std::optional<LinkLine> read_line(ConstBytes data, std::size_t position) {
  if (position < data.size() && data[position] == line_feed) ++position;
  if (position >= data.size()) return std::nullopt;
  LinkLine line;
  line.start = position;
  line.end = line_end(data, position);
  line.next = next_line_start(data, position);
  const Byte first = data[position];
  if (first == '!') {
    if (std::optional<KeywordMatch> match = match_keyword(data, position, link_keywords)) {
      line.kind = LineKind::keyword;
      line.keyword = match->kind;
      line.after_colon = match->after_colon;
    }
  } else if (first == '\'') {
    if (position + 1 >= data.size()) return std::nullopt;
    if (data[position + 1] != '\'') line.kind = LineKind::comment;
  }
  return line;
}

// The next line that is not a comment line, at or behind `position`.
std::optional<LinkLine> next_significant_line(ConstBytes data, std::size_t position) {
  for (std::optional<LinkLine> line = read_line(data, position); line;
       line = read_line(data, line->next)) {
    if (line->kind != LineKind::comment) return line;
  }
  return std::nullopt;
}

std::optional<LinkLine> next_keyword_line(ConstBytes data, std::size_t position) {
  for (std::optional<LinkLine> line = read_line(data, position); line;
       line = read_line(data, line->next)) {
    if (line->kind == LineKind::keyword) return line;
  }
  return std::nullopt;
}

// Texts are zero-terminated where they are stored: a zero byte ends them.
std::string_view until_zero(std::string_view text, std::size_t limit) {
  text = text.substr(0, std::min(text.find('\0'), limit));
  return text;
}

std::string_view text_of(ConstBytes data, std::size_t start, std::size_t length) {
  return as_text(data.subspan(start, length));
}

template <std::size_t N>
void store_text(std::array<Byte, N>& field, std::string_view text) {
  field.fill(0);
  const std::string_view stored = until_zero(text, N - 1);
  std::copy(stored.begin(), stored.end(), field.begin());
}

struct Trimmed {
  std::size_t first = 0;
  std::size_t last = 0;
};

// First and last non-blank characters from `position` to the line end;
// nothing for a blank line.
std::optional<Trimmed> trim_line(ConstBytes data, std::size_t position) {
  const std::size_t end = line_end(data, position);
  std::size_t first = position;
  while (first < end && is_space_or_tab(data[first])) ++first;
  if (first == end) return std::nullopt;
  std::size_t last = end - 1;
  while (is_space_or_tab(data[last])) --last;
  return Trimmed{first, last};
}

struct MenuItem {
  std::string_view prompt;
  std::string_view file_name;
};

// The file name is the last blank-separated word; the prompt is what stands
// before the blanks in front of it.
std::optional<MenuItem> split_menu_item(ConstBytes data, Trimmed line) {
  std::size_t last_blank = line.last;
  while (last_blank > line.first && !is_space_or_tab(data[last_blank])) --last_blank;
  if (last_blank == line.first) return std::nullopt;
  std::size_t prompt_last = last_blank;
  while (is_space_or_tab(data[prompt_last])) --prompt_last;
  return MenuItem{text_of(data, line.first, prompt_last + 1 - line.first),
                  text_of(data, last_blank + 1, line.last - last_blank)};
}

FieldFailure read_name_field(LinkerContext& ctx, ConstBytes data, std::size_t& position) {
  if (ctx.header_area.title[0] != 0) return "You can only have one '!name:' field.";
  std::size_t first = position;
  while (first < data.size() && is_space_or_tab(data[first])) ++first;
  if (first < data.size() && data[first] != carriage_return) {
    std::string title;
    (void)copy_line_expand_tabs(data, first, title);
    store_text(ctx.header_area.title, until_zero(title, max_title_length));
  }
  position = next_line_start(data, position);
  return std::nullopt;
}

void warn_about_credits(LinkerContext& ctx) {
  message_line(ctx.run, "Warning: There are too many/too long lines in the '!credits:' field.");
  add_count(ctx.run.total_warnings);
}

FieldFailure read_credits_field(LinkerContext& ctx, ConstBytes data, std::size_t& position) {
  auto& credits = ctx.header_area.credits;
  if (credits[0][0] != 0) return "You can only have one '!credits:' field.";
  std::size_t stored = 0;
  std::size_t at = next_line_start(data, position);
  for (;;) {
    const std::optional<LinkLine> line = next_significant_line(data, at);
    if (!line || line->kind == LineKind::keyword) break;
    at = line->next;
    if (stored == credit_line_count) {
      // An empty line behind the fifth one closes the field quietly.
      if (line->start == line->end) break;
      warn_about_credits(ctx);
      break;
    }
    std::string text;
    (void)copy_line_expand_tabs(data, line->start, text);
    store_text(credits[stored], until_zero(text, max_credit_length));
    if (text.size() > max_credit_length) {
      warn_about_credits(ctx);
      break;
    }
    ++stored;
  }
  position = at;
  return std::nullopt;
}

FieldFailure read_menu_field(LinkerContext& ctx, ConstBytes data, std::size_t& position) {
  static constexpr std::string_view item_failure =
      "Menu item must have both a title and a filename.ngo.";
  const std::size_t menu_number = ctx.header_area.menu_count;
  if (menu_number == max_menus) return "There are too many menus.";
  ctx.header_area.menu_count = static_cast<std::uint16_t>(menu_number + 1);

  const std::optional<Trimmed> title = trim_line(data, position);
  if (!title) return "The '!menu:' field must have a title.";
  std::vector<std::string> scratch;
  scratch.emplace_back(until_zero(text_of(data, title->first, title->last + 1 - title->first),
                                  max_menu_text_length));

  // Items beyond the eighth are checked but not kept: the menu fails once
  // all its lines are read, and the name list never overflows.
  std::size_t items = 0;
  bool names_overflow = false;
  std::size_t at = next_line_start(data, position);
  for (;;) {
    const std::optional<LinkLine> line = next_significant_line(data, at);
    if (!line || line->kind == LineKind::keyword) break;
    at = line->next;
    const std::optional<Trimmed> trimmed = trim_line(data, line->start);
    if (!trimmed) continue;
    const std::optional<MenuItem> item = split_menu_item(data, *trimmed);
    if (!item) return item_failure;
    if (++items > max_menu_items) continue;
    scratch.emplace_back(until_zero(item->prompt, max_menu_text_length));
    if (!ctx.object_name_list.append(lowered(until_zero(item->file_name, item->file_name.size()))))
      names_overflow = true;
  }
  position = at;
  if (items == 0) return item_failure;
  if (items > max_menu_items || names_overflow) return "There are too many items in menu.";
  assemble_menu_record(ctx.menus, menu_number + 1, scratch);
  return std::nullopt;
}

// Reads the link file with one read; LF line ends count as CR LF.
std::optional<std::size_t> read_link_file(LinkerContext& ctx) {
  RunContext& run = ctx.run;
  const std::string& name = ctx.settings.link_file_name;
  const std::optional<Handle> handle = run.platform.open_read(name);
  if (!handle) {
    // One that is there but cannot be opened is not a missing one.
    write_message(run, run.platform.regular_file_exists(name) ? "Error on input." : "File not found: ");
    message_line(run, name);
    return std::nullopt;
  }
  const std::optional<std::size_t> got = run.platform.read_file(*handle, Bytes(run.window_area));
  run.platform.close_file(*handle);
  if (!got || *got == 0 || *got > run.window_area.size()) {
    message_line(run, "Error on input.");
    return std::nullopt;
  }
  Byte byte_before = 0;
  normalise_line_ends(Bytes(run.window_area).first(*got), byte_before);
  std::size_t size = *got;
  if (run.window_area[size - 1] == end_of_file_mark) --size;
  return size;
}

}  // namespace

bool ObjectNameList::append(std::string_view name) {
  // Room must stay for the zero byte that ends the whole list.
  if (bytes_used_ + name.size() + 1 >= object_name_list_size) return false;
  names_.emplace_back(name);
  bytes_used_ += name.size() + 1;
  return true;
}

std::string comparable_object_name(std::string_view name) {
  std::string key = lowered(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool check_link_file_extension(std::string_view name) {
  const std::size_t stop = name.size() > 4 ? name.size() - 4 : 0;
  for (std::size_t at = name.size(); at > stop; --at) {
    const char c = name[at - 1];
    if (c == '\\' || c == '/') return true;
    if (c == '.') {
      const std::string_view extension = name.substr(at);
      return extension != "ngo" && extension != "ng";
    }
  }
  return true;
}

std::string make_database_name(std::string_view link_file_name) {
  const std::size_t separator = link_file_name.find_last_of("\\/");
  const std::size_t component = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = link_file_name.find('.', component);
  std::string name(link_file_name.substr(0, dot));
  name += ".ng";
  return name;
}

Status parse_link_file(LinkerContext& ctx) {
  message_line(ctx.run, "  Pass #1 - parsing linkfile");
  const std::optional<std::size_t> size = read_link_file(ctx);
  if (!size) return Status::failed;
  const ConstBytes data = ConstBytes(ctx.run.window_area).first(*size);

  std::size_t position = 0;
  for (;;) {
    const std::optional<LinkLine> line = next_keyword_line(data, position);
    if (!line) break;
    position = line->after_colon;
    FieldFailure failure;
    if (line->keyword == kind_name) failure = read_name_field(ctx, data, position);
    if (line->keyword == kind_credits) failure = read_credits_field(ctx, data, position);
    if (line->keyword == kind_menu) failure = read_menu_field(ctx, data, position);
    if (failure) {
      message_line(ctx.run, *failure);
      return Status::failed;
    }
  }
  if (ctx.header_area.menu_count == 0) {
    message_line(ctx.run, "You must use at least one '!menu:' field.");
    return Status::failed;
  }
  ctx.database_name = make_database_name(ctx.settings.link_file_name);
  return Status::ok;
}

}  // namespace dbk
