// The explorer's page data block, read back the way the page's script reads
// it: the one place the tests decode it, so that a change of its encoding is
// followed here alone.

#ifndef PAGE_DATA_BLOCK_H
#define PAGE_DATA_BLOCK_H

#include <nlohmann/json.hpp>

#include <string>

// The page's data block, as a real JSON parser reads it; null when the page
// holds none or it does not parse.
nlohmann::json pageData(const std::string& html);

#endif
