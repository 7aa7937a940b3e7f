// The library's structure readers behind a plain C interface, for
// bench/python_bio.py to load with ctypes: the script then times a read from
// Python and the same read by the library alternately in one process, under
// one heap and one machine load. Each call reads, keeps nothing, and answers
// the atom count (-1 on a failed read). Linked as the extension module is:
// the static libraries' symbols hidden, so their calls bind directly.
#include <cstddef>
#include <string_view>

#include "bio/bio.hpp"

namespace {

template <class Read>
long long atom_count(Read read) {
  const auto structure = read();
  return structure ? static_cast<long long>(structure->num_atoms()) : -1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long long tarvex_bench_read_pdb(const char* text, std::size_t size) {
  return atom_count([&] { return tarvex::bio::read_pdb(std::string_view(text, size), "<string>"); });
}

__attribute__((visibility("default"))) long long tarvex_bench_read_mmcif(const char* text, std::size_t size) {
  return atom_count([&] { return tarvex::bio::read_mmcif_text(std::string_view(text, size)); });
}

__attribute__((visibility("default"))) long long tarvex_bench_read_file(const char* path) {
  return atom_count(
      [&] { return tarvex::bio::read_structure_file(path, tarvex::bio::BioCoordinateFormat::Unknown); });
}

}  // extern "C"
