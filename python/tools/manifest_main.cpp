// Writes the binding manifest, the JSON document that describes the module's
// surface, to the file its one argument names, for the tool that writes the
// module's type stub.
#include <cstdio>
#include <exception>
#include <string>

#include "python/src/registry/manifest.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvex_manifest OUTPUT\n");
    return 2;
  }
  try {
    const std::string json = tarvex::py::binding_manifest_json();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
      std::perror(argv[1]);
      return 1;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvex_manifest: %s\n", error.what());
    return 1;
  }
}
