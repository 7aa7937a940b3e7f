# Script mode: turns INPUT into a C++ source defining tarvex::embedded::SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"#include <string_view>\n"
"namespace tarvex::embedded {\n"
"static constexpr char ${SYMBOL}_bytes[] = {${bytes} '\\0'};\n"
"extern const std::string_view ${SYMBOL};\n"
"const std::string_view ${SYMBOL}{${SYMBOL}_bytes, ${size}};\n"
"}\n")
