// The walk over a database's pages that the html, markdown and text
// exports share.
#include "export_site.h"

#include <cstdio>

namespace dbk {

namespace {

PageKind page_kind(const GuideIndex& index, std::size_t record) {
  return index.records[record].kind() == block_short_list ? PageKind::short_list : PageKind::long_entry;
}

}  // namespace

std::string page_name(PageKind kind, std::uint32_t offset) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%07u", kind == PageKind::short_list ? 's' : 'e', static_cast<unsigned>(offset));
  return name;
}

std::u32string page_title(const SitePage& page) {
  std::u32string title = trimmed_display_characters(page.title);
  if (title.empty()) {
    for (const char c : "@" + std::to_string(page.offset)) title += static_cast<char32_t>(c);
  }
  return title;
}

SiteWalk::SiteWalk(const Examination& examination) : examination_(examination) {
  const GuideIndex& index = examination.index;
  if (index.kind == GuideFileKind::database) {
    title_ = header_line(database_title(index.database_header));
    credits_ = database_credits(index.database_header);
    for (StoredText& line : credits_) line = header_line(line);
    while (!credits_.empty() && credits_.back().empty()) credits_.pop_back();
  } else {
    title_ = base_name(examination.name);
  }
  for (std::size_t menu = 0; menu < index.menu_records; ++menu) {
    if (!index.records[menu].whole) continue;
    const MenuView view = menu_as_shown(menu_as_stored(decode_menu(examination.file(), index, menu), menu_cuts_));
    SiteMenu site_menu{view.title, {}};
    for (std::size_t item = 0; item < view.item_positions.size(); ++item) {
      const std::uint32_t position = view.item_positions[item];
      site_menu.items.push_back({view.prompts[item], page_at(position)});
      prompts_.emplace(position, view.prompts[item]);
    }
    menus_.push_back(std::move(site_menu));
  }
}

std::string SiteWalk::page_at(std::uint32_t position) const {
  const std::optional<std::size_t> record = examination_.index.entry_at(position);
  if (!record) return {};
  return page_name(page_kind(examination_.index, *record), position);
}

StoredText SiteWalk::short_text(std::size_t list, std::size_t k) const {
  if (list == cached_list_) return k < cached_texts_.size() ? cached_texts_[k] : StoredText{};
  return short_text_of(examination_.file(), examination_.index, list, k);
}

std::optional<SiteLink> SiteWalk::link_to(std::uint32_t position) const {
  const GuideIndex& index = examination_.index;
  const std::optional<std::size_t> record = index.entry_at(position);
  if (!record) return std::nullopt;
  SiteLink link{{}, page_name(page_kind(index, *record), position)};
  // The list walked last, which its entries lead up to, is named already.
  if (*record == cached_list_) {
    link.text = cached_title_;
    return link;
  }
  if (const auto prompt = prompts_.find(position); prompt != prompts_.end()) link.text = prompt->second;
  const std::uint16_t parent_index = index.records[*record].header.parent_index;
  const std::optional<std::size_t> owner = index.owning_list(*record);
  if (owner && parent_index != no_parent)
    link.text = short_text(*owner, parent_index);
  else if (const auto referrer = referrers_.find(position); referrer != referrers_.end())
    link.text = referrer->second.text;
  return link;
}

// Up from a record: the short list that owns it, the one that leads to it
// by a "!file:" line, or none (the index page stands above the rest).
std::optional<SiteLink> SiteWalk::up_link(std::size_t record) const {
  const RecordEntry& entry = examination_.index.records[record];
  std::uint32_t list = entry.header.parent_position;
  if (list == no_position || page_at(list).empty()) {
    const auto referrer = referrers_.find(entry.offset);
    if (referrer == referrers_.end()) return std::nullopt;
    list = referrer->second.list;
  }
  if (list == entry.offset) return std::nullopt;
  return link_to(list);
}

void SiteWalk::name_page(SitePage& page, std::size_t record) {
  const GuideIndex& index = examination_.index;
  const RecordEntry& entry = index.records[record];
  page.offset = entry.offset;
  page.name = page_name(page.kind, entry.offset);
  if (const std::optional<SiteLink> self = link_to(entry.offset)) page.title = self->text;
  if (index.kind == GuideFileKind::database && entry.header.menu_index < menus_.size())
    page.menu = menus_[entry.header.menu_index].title;
  page.up = up_link(record);
  referrers_.erase(entry.offset);
}

SitePage SiteWalk::short_list_page(std::size_t record) {
  const GuideIndex& index = examination_.index;
  SitePage page;
  page.kind = PageKind::short_list;
  name_page(page, record);
  const std::vector<ShortEntryView> entries = decode_short_list(examination_.file(), index, record);
  cached_list_ = record;
  cached_title_ = page.title;
  cached_texts_.clear();
  for (const ShortEntryView& entry : entries) {
    cached_texts_.push_back(entry.text);
    page.items.push_back({entry.text, page_at(entry.target)});
    // A record behind that no list owns takes its name from this entry.
    const std::optional<std::size_t> target = index.record_at(entry.target);
    if (entry.target != no_position && target && *target > record &&
        index.records[*target].header.parent_position == no_position)
      referrers_.emplace(entry.target, Referrer{entry.text, index.records[record].offset});
  }
  return page;
}

SitePage SiteWalk::long_entry_page(std::size_t record) {
  const GuideIndex& index = examination_.index;
  SitePage page;
  page.kind = PageKind::long_entry;
  name_page(page, record);
  LongEntryView entry = decode_long_entry(examination_.file(), index, record);
  page.lines = std::move(entry.lines);
  if (entry.see_also) {
    const SeeAlsoView& list = *entry.see_also;
    for (std::size_t k = 0; k < list.names.size(); ++k)
      page.see_also.push_back({list.names[k], k < list.targets.size() ? page_at(list.targets[k]) : std::string()});
  }
  const BlockHeader& header = index.records[record].header;
  page.previous = link_to(header.previous_position);
  page.next = link_to(header.next_position);
  return page;
}

bool SiteWalk::for_each_page(const std::function<bool(const SitePage&)>& visit) {
  const GuideIndex& index = examination_.index;
  for (std::size_t record = index.menu_records; record < index.records.size(); ++record) {
    if (!index.is_entry(record)) continue;
    const bool list = page_kind(index, record) == PageKind::short_list;
    if (!visit(list ? short_list_page(record) : long_entry_page(record))) return false;
  }
  return true;
}

}  // namespace dbk
