// The option classes of reading and of conversion to a molecule: the records
// their objects own and the type cells the reading, writing and conversion
// methods test their `params` argument against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bio/bio.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

// BioReadParams: the source name handed to the readers and the format
// code, always 0 to 5 once stored.
struct BioReadRecord {
  std::string source_name = "<string>";
  std::uint8_t format = 0;
};

// BioPdbReadParams as Python sees it: any signed 32-bit line length, which
// the reader takes as 120 unless it is from 1 to 120.
struct BioPdbReadRecord {
  std::int32_t max_line_length = 0;
  bool check_non_ascii = false;
  bool ignore_ter = false;
  bool split_chain_on_ter = false;
  bool skip_remarks = false;
};

// A `BioCoordinateFormat` argument: a member, an int or a lower-cased member
// name, as a code 0 to 255; nothing with the error set (not noted).
std::optional<std::uint8_t> bio_format_code(PyObject* value);
// Whether the code names a format (0 to 5); ValueError otherwise.
bool check_bio_format_code(std::uint8_t code);

bio::BioPdbReadParams library_pdb_read_params(const BioPdbReadRecord& record);

ClassTypeCell& bio_read_params_cell();
ClassTypeCell& bio_pdb_read_params_cell();
ClassTypeCell& bio_molecule_params_cell();
ClassTypeCell& bio_pdb_write_params_cell();

}  // namespace tarvex::py
