// The explorer's page data block, read back.

#include "page_data_block.h"

#include <cstddef>

nlohmann::json pageData(const std::string& html)
{
    const std::string start = "<script type='application/json' id='waypoint-data'>";
    const std::size_t from = html.find(start);
    if (from == std::string::npos) {
        return nullptr;
    }
    const std::size_t to = html.find("</script>", from);
    if (to == std::string::npos) {
        return nullptr;
    }
    nlohmann::json data = nlohmann::json::parse(html.begin() + static_cast<std::ptrdiff_t>(from + start.size()),
                                                html.begin() + static_cast<std::ptrdiff_t>(to), nullptr, false);
    if (data.is_discarded()) {
        return nullptr;
    }
    return data;
}
