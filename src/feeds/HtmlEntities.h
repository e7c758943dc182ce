// HTML's named character references, for feeds that use them in XML
// without declaring them.
#pragma once

#include <string_view>

// The UTF-8 text of the HTML entity name ("nbsp" gives U+00A0); empty when
// HTML has no entity of that name. Names are case-sensitive.
std::string_view HtmlEntityText(std::string_view name);
