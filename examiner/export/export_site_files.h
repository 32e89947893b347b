// The static files of an exported site, kept as files under
// examiner/export/site/ and compiled into dbkd, which needs nothing beside
// it.
#pragma once

#include <string_view>

namespace dbk {

std::string_view site_stylesheet();     // style.css
std::string_view site_search_script();  // search.js

}  // namespace dbk
