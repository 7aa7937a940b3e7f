// Molblock reading as Molecule.from_mol_block does it (the V2000 seeds
// and dictionary lead this target; the reader takes either version): the
// header, counts, atom, bond and property lines, post-processed into a
// molecule. A molecule read must write back as the V2000 molblock (V3000 when the molecule needs it), and that must read
// again.
#include "molblock_round_trip.hpp"

namespace tarvex::fuzz::molfile_v2000_target {

TARVEX_FUZZ_TARGET(molfile_v2000) {
  return tarvex::fuzz::molblock_round_trip(data, size, tarvex::molfile::SdfFormat::V2000,
                                           "a molecule read from a molblock writes a V2000 molblock");
}

}  // namespace tarvex::fuzz::molfile_v2000_target
