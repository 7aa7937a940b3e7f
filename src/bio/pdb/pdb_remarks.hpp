// The REMARK metadata of PDB text: resolution (REMARK 2), experiments,
// crystals, diffraction set-ups, reflection statistics, software and the
// structure solution (REMARK 200, 230, 240), the assembly detail text
// (REMARK 300) and biological assemblies with their operators (REMARK 350),
// read from the REMARK lines the reader kept. Private to the PDB reader.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bio/records.hpp"

namespace tarvex::bio {

// Nothing, or the failure in structural form ("Remark350(SourceUndefinedAccess
// { offset: 58, width: 10, record_length: 60 })"). Records filled before a
// failure stay.
std::optional<std::string> read_remark_metadata(const std::vector<std::string>& lines,
                                                BioMetadata& metadata, double& resolution,
                                                std::vector<BioAssembly>& assemblies);

}  // namespace tarvex::bio
