// The binding manifest: one JSON document describing the whole binding
// surface, built from the operation registry and a few small side tables
// (convenience aliases, keyword opt-ins, adapters). The embedded configuration
// module reads it to make parameter fields live and to give short methods
// their keyword call forms; tools that write type stubs read the same form.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::py {

// The document as compact JSON text. Its six members are "entries" (one
// object per registry record, in registry order), "python_collections",
// "keywords", "python_adapters", "python_aliases" and "javascript_aliases".
std::string binding_manifest_json();

// `text` without any Unicode White_Space character (UTF-8 in and out), the
// form in which declaration texts are compared.
std::string without_white_space(std::string_view text);

}  // namespace tarvex::py
