// The reader without a terminal: its state, keys and renderer behind one
// small interface.
#include "view_model.h"

#include "view_render.h"
#include "view_state.h"

namespace dbk {

ViewKey key_of_character(char32_t character) {
  switch (character) {
    case U'+': return {ViewKeyKind::next, character};
    case U'-': return {ViewKeyKind::previous, character};
    case U'u': return {ViewKeyKind::parent, character};
    case U'/': return {ViewKeyKind::search, character};
    case U'n': return {ViewKeyKind::search_next, character};
    case U'?': return {ViewKeyKind::search_all, character};
    case U'q': return {ViewKeyKind::quit, character};
    case U'h': return {ViewKeyKind::help, character};
    case U's': return {ViewKeyKind::save, character};
    default: return {ViewKeyKind::character, character};
  }
}

bool is_shelf_database(const GuideBytes& file) {
  return file.size() >= database_header_size && guide_file_kind(file) == GuideFileKind::database;
}

std::string ViewGrid::row_text(std::size_t row) const {
  std::u32string text;
  for (std::size_t column = 0; column < columns && row < rows; ++column) text += at(row, column).character;
  return utf8_text(text);
}

ViewModel::ViewModel(std::vector<ShelfGuide> guides, bool shelf_first, SaveText save)
    : state_(std::make_unique<viewer::ViewState>(std::move(guides), shelf_first, std::move(save))) {}

ViewModel::~ViewModel() = default;

void ViewModel::handle(const ViewKey& key) { state_->handle(key); }

ViewGrid ViewModel::render(std::size_t rows, std::size_t columns) {
  viewer::ViewState& state = *state_;
  state.rows = rows;
  state.columns = columns;
  state.clamp();
  return viewer::render(state);
}

bool ViewModel::finished() const { return state_->done; }

}  // namespace dbk
