// The schema document this build was made with (content/net/schema.json, built in), so a server
// binary copied alone to a machine still knows the game it hosts. An operator may point the
// server at another file (--schema) to serve a client build with a changed table.
#pragma once

#include <string_view>

namespace mimicry::net {

std::string_view BuiltInSchemaText();

}  // namespace mimicry::net
