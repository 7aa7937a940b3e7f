// Canonical invariance: every way of writing a molecule reads back to one
// canonical SMILES. For each molecule the canonical text reads back to
// itself, and twenty random SMILES (fixed seeds) each read back to the same
// canonical text. Most molecules are approved drugs (natural products with
// many stereocentres, E/Z bonds, salts, charged species, isotopes, metal
// complexes, bridged and fused ring systems, cyclic peptides, aromatic
// rings with [nH] atoms).
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "read_data_file.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::smiles::parse_smiles;
using tarvex::smiles::write_random_smiles;
using tarvex::smiles::write_smiles;

// Owns no text: both pointers are borrowed. The table points them at string literals, while the
// whole-set test points smiles at a std::string of the current loop turn, so a Molecule must not
// be kept longer than the text it was built from.
struct Molecule {
  // A free label that appears in failure messages. No check branches on it, so a new kind needs no
  // other change.
  const char* kind;
  const char* smiles;
};

// Builds the table on the first call and hands out the same vector afterwards, so the reference
// stays valid for the rest of the run. The position of an entry matters: the seed for its random
// texts is its index plus one. An entry put in the middle gives those after it other random texts,
// one put at the end leaves them alone.
const std::vector<Molecule>& molecules() {
  // A backslash bond is doubled here because these are C++ literals: "F/C=C\\F" is the text
  // F/C=C\F, the cis form. With a forward slash in its place it would be the trans form, another
  // molecule.
  static const std::vector<Molecule> table{
    {"stereo6", "[H][C@@]1(CC[C@@]2([H])[C@]3([H])CC[C@@]4([H])NC(=O)C=C[C@]4(C)[C@@]3([H])CC[C@]12C)C(=O)NC1=CC(=CC=C1C(F)(F)F)C(F)(F)F"},  // dbrow_01003
    {"stereo6", "C[C@@H]1O[C@H](O)[C@@H](O)[C@H](O)[C@H]1O"},  // dbrow_03427
    {"stereo6", "OC[C@H]1O[C@@H](F)[C@H](F)[C@@H](O)[C@@H]1O"},  // dbrow_02063
    {"stereo6", "O[C@@H]1CC[C@@]2(C)[C@@]([H])(CC[C@@]3(C)[C@@]2([H])[C@H](O)C[C@@]2([H])\\C([C@@H](OC(=O)C)C[C@]32C)=C(/CCC=C(C)C)C(O)=O)[C@@H]1C"},  // dbrow_02428
    {"stereo6", "[H][C@]1(C)C[C@@]2([H])[C@]3([H])CCC4=CC(=O)C=C[C@]4(C)[C@@]3(F)C(=O)C[C@]2(C)[C@@]1(O)C(=O)CCl"},  // dbrow_07234
    {"stereo6", "[H][C@@]12CC[C@](O)(C(C)=O)[C@@]1(C)C[C@H](O)[C@@]1(F)[C@@]2([H])C[C@H](C)C2=CC(=O)C=C[C@]12C"},  // dbrow_00216
    {"stereo6", "NC1=NC=NC2=C1N=CN2[C@@H]1O[C@@H](CO)[C@H](O)[C@H]1O"},  // dbrow_03200
    {"stereo6", "[H][C@@]1(OC(=O)[C@@](O)(CCCC(C)(C)O)CC(=O)OC)C(OC)=C[C@]23CCCN2CCC2=CC4=C(OCO4)C=C2[C@]13[H]"},  // dbrow_04458
    {"stereo6", "[H][C@@]12CCCC[C@@]11CCN(CC=C)[C@@H]2CC2=C1C=C(O)C=C2"},  // dbrow_00393
    {"stereo6", "[H][C@@]12C[C@@]3([H])[C@]4([H])C[C@H](F)C5=CC(=O)C=C[C@]5(C)[C@@]4([H])[C@@H](O)C[C@]3(C)[C@@]1(OC(C)(C)O2)C(=O)CO"},  // dbrow_00072
    {"stereo6", "[H][C@]1(CO)O[C@@]([H])(OC2=CC=C(C=C2)N(=O)=O)[C@]([H])(O)[C@@]([H])(O)[C@@]1([H])O"},  // dbrow_02361
    {"stereo6", "[H][C@](C)(CC)[C@]([H])(NC(=O)[C@@]1([H])O[C@]1([H])C(=O)NCCC)C(=O)N1CCC[C@@]1([H])C(=O)OC"},  // dbrow_05221
    {"stereo6", "[H][C@]1(O)C[N@]2[C@@]([H])(C1)[C@]1([H])C(=O)N(CC3=CC=C4OCOC4=C3)C(=O)[C@]1([H])[C@]2([H])C1=CC=C(C=C1)C(N)=N"},  // dbrow_06498
    {"stereo6", "[H][C@@]12CC[C@H](O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CC[C@@]2([H])CC(=O)[C@H](C)C[C@]12C"},  // dbrow_00742
    {"stereo6", "NC1=CC(=O)N(C=C1)[C@@H]1O[C@@H](CO)[C@H](O)[C@H]1O"},  // dbrow_04017
    {"stereo6", "OC[C@H]1O[C@H]([C@H](O)[C@@H]1O)N1C=NC2=C(N[C@@H]3CCOC3)N=CN=C12"},  // dbrow_04515
    {"ez", "[H][C@](O)(CCC(O)=O)\\C=C\\C=C/C\\C=C/C\\C=C/C\\C=C/C\\C=C/CC"},  // dbrow_05111
    {"ez", "OC[C@H]1O[C@H]([C@H](O)[C@@H]1O)N1C=NC2=C(N)N=C(N\\N=C\\C3CCCCC3)N=C12"},  // dbrow_04446
    {"ez", "NC(=N)NS(=O)(=O)C1=CC=C(N\\C=C2/C(=O)NC3=C2C=CC=C3)C=C1"},  // dbrow_06095
    {"ez", "O\\N=C1/NC[C@@H](O)[C@H](O)[C@H]1O"},  // dbrow_01686
    {"ez", "[H][C@]1(CO)O\\C(=N/OC(=O)NC2=CC=CC=C2)[C@]([H])(NC(=O)CCC)[C@@]([H])(O)[C@]1([H])O"},  // dbrow_05426
    {"ez", "CC(C)[C@H](C)\\C=C\\[C@@H](C)[C@@H]1CC[C@H]2C3=CC=C4C[C@@H](O)CC[C@]4(C)[C@@H]3CC[C@@]12C"},  // dbrow_03683
    {"ez", "COC1=C(O)C=CC(CNC(=O)CCCC\\C=C/C(C)C)=C1"},  // dbrow_06965
    {"ez", "CC1=CC(=CC=C1O)\\N=N\\C1=CC=CC=C1C(O)=O"},  // dbrow_06150
    {"ez", "CCCCC[C@H](O)\\C=C\\[C@H]1[C@H](O)CC(=O)[C@@H]1C\\C=C/CCCC(O)=O"},  // dbrow_00799
    {"ez", "[H][C@]1(O)CC[C@@]2([H])[C@@]3([H])CCC4=C(C=C(\\C=C\\CC)C(O)=C4)[C@]3([H])CC[C@]12C"},  // dbrow_05664
    {"ez", "CC(C)=CCOC1=CC=C(\\C=C\\C(=O)C2=C(OCC(O)=O)C=C(OCC=C(C)C)C=C2)C=C1"},  // dbrow_04555
    {"ez", "COC1=CC=C(C=C1)C(=O)N\\N=C\\C1=CC(Br)=C(O)C(Br)=C1O"},  // dbrow_04978
    {"ez", "[H][C@@]1(CSC(=N1)C(\\N)=C\\C)C(O)=O"},  // dbrow_02646
    {"ez", "CCCCC\\C=C\\C\\C=C\\CCCCCCCC(=O)OC[C@@H](CO[P@](=O)([O-])OCC[N+](C)(C)C)OC(=O)CCCCCCC\\C=C\\C\\C=C\\CCCCC"},  // dbrow_04004
    {"ez", "C(C)(C)CN(C[C@@H](O)[C@@H](NC(=O)[C@H](C(C)C)N1CCN(CC2=CSC(C)=N2)C1=O)CC1=CC=CC=C1)S(=O)(=O)C1=CC=C(C=C1)\\C=N\\O"},  // dbrow_04347
    {"ez", "NS(=O)(=O)C1=CC=C(C=C1)C1=CC=C(O1)\\C=C1/SC(=N)NC1=O"},  // dbrow_05524
    {"charged", "OC[C@@H](NC(=O)C(Cl)Cl)[C@H](O)C1=CC=C(C=C1)[N+]([O-])=O"},  // dbrow_00335
    {"charged", "CCCCCCCCCCCC[N+](C)(C)CCOC1=CC=CC=C1"},  // dbrow_07207
    {"charged", "CCCCCCCCCCCC(=O)OC[C@@H](CO[P@@](O)(=O)OCC[N+](C)(C)C)OC(=O)CCCCCCCCCCC"},  // dbrow_02494
    {"charged", "CCCCCCCCCCCC[N+](C)(C)[O-]"},  // dbrow_03789
    {"charged", "NC1(CC1)[P@](O)([O-])=O"},  // dbrow_02752
    {"charged", "[O-][N+](=O)C1=CC2=C(NC(=O)CN=C2C2=CC=CC=C2Cl)C=C1"},  // dbrow_00946
    {"charged", "NC(=N)N1C=C2C=CC=C(C2=N1)[N+]([O-])=O"},  // dbrow_02763
    {"charged", "OC(=O)CC1=CC(=CC=C1)[N+]([O-])=O"},  // dbrow_06161
    {"charged", "[H][C@](CCNC1=CC=[NH+]C=C1)(NC(=O)CNS(=O)(=O)C1CCCCC1)C(=O)N1CCCCC1"},  // dbrow_05907
    {"charged", "CC1=C(CCO[P@](O)(=O)O[P@](O)([O-])=O)SC=[N+]1CC1=CC=C(C)N=C1N"},  // dbrow_01443
    {"charged", "O[C@H](C[C@@H](O)C([O-])=O)[C@@H](O)C([O-])=O"},  // dbrow_02904
    {"charged", "[NH3+]CCCCO"},  // dbrow_02275
    {"isotope", "[Na][131I]"},  // dbrow_07116
    {"isotope", "[13NH3]"},  // dbrow_07138
    {"isotope", "N[14C](N)=O"},  // dbrow_07176
    {"isotope", "[133Xe]"},  // dbrow_07130
    {"isotope", "CNC1=C([18F])C=C(C=C1)C1=NC2=CC=C(O)C=C2S1"},  // dbrow_06992
    {"isotope", "[Na+].[Na+].[111In+3].[O-]C(=O)CN(CCN(CC([O-])=O)CC([O-])=O)CCN(CC([O-])=O)CC([O-])=O"},  // dbrow_07164
    {"isotope", "CNC1=CC=C(\\C=C\\C2=CC=C(OCCOCCOCC[18F])C=C2)C=C1"},  // dbrow_06989
    {"isotope", "N[C@]1(C[C@H]([18F])C1)C(O)=O"},  // dbrow_07228
    {"salt", "[Na+].OC([O-])=O"},  // dbrow_01209
    {"salt", "[Fe+3].OC(CC([O-])=O)(CC([O-])=O)C([O-])=O"},  // dbrow_07003
    {"salt", "[Cl-].[Cl-].[Ca++]"},  // dbrow_01041
    {"salt", "[Ca++].[Ca++].[Ca++].OC(CC([O-])=O)(CC([O-])=O)C([O-])=O.OC(CC([O-])=O)(CC([O-])=O)C([O-])=O"},  // dbrow_07182
    {"salt", "[Na+].[Na+].[O-]S([O-])(=O)=O"},  // dbrow_07168
    {"salt", "[Sr++].[Sr++].[O-]C(=O)CN(CC([O-])=O)C1=C(C#N)C(CC([O-])=O)=C(S1)C([O-])=O"},  // dbrow_07091
    {"salt", "CCC1(C(=O)NC(=O)NC1=O)C1=CC=CC=C1.COC1=CC2=C(C=CN=C2C=C1)C(O)C1CC2CCN1CC2C=C"},  // dbrow_01181
    {"salt", "[Na+].CC12CC(O)C3C(CCC4=CC(=O)C=CC34C)C1CCC2(O)C(=O)COC(=O)C1=CC(=CC=C1)S([O-])(=O)=O"},  // dbrow_04585
    {"salt", "[Na+].CC([O-])=O"},  // dbrow_07159
    {"salt", "[Cl-].CC(C)OC1=CC=CC(CC(=O)N2CCC[C@](CC[N+]34CCC(CC3)(CC4)C3=CC=CC=C3)(C2)C2=CC(Cl)=C(Cl)C=C2)=C1"},  // dbrow_04638
    {"salt", "[Na+].CC1(C)C(=CC=CC=CC=CC2=[N+](CCCCS([O-])(=O)=O)C3=C(C4=CC=CC=C4C=C3)C2(C)C)N(CCCCS([O-])(=O)=O)C2=C1C1=CC=CC=C1C=C2"},  // dbrow_07157
    {"salt", "[Na+].OP(O)([O-])=O"},  // dbrow_07165
    {"salt", "[Cl-].CCNC1=CC2=[O+]C3=C(C=C(C)C(NCC)=C3)C(C3=CC=CC=C3C(=O)OCC)=C2C=C1C"},  // dbrow_03476
    {"salt", "Cl.CCN(C\\C=C/C1=CC(Cl)=C(C=C1)C1CCCCC1)C1CCCCC1"},  // dbrow_04640
    {"metal", "[H][N]([H])([H])[Pt]1(OCC(=O)O1)[N]([H])([H])[H]"},  // dbrow_07227
    {"metal", "[Ca++].OC[C@@H](O)[C@@H](O)[C@H](O)[C@@H](O)C(O)C([O-])=O.OC[C@@H](O)[C@@H](O)[C@H](O)[C@@H](O)C(O)C([O-])=O"},  // dbrow_00218
    {"metal", "[Fe].CC(=O)N(O)CCC[C@@H]1NC(=O)CNC(=O)[C@@H](CC2=CC=CC=C2)NC(=O)CNC(=O)[C@H](CCCN(O)C(C)=O)NC(=O)[C@H](CCCN(O)C(C)=O)NC1=O"},  // dbrow_02355
    {"metal", "O=[Ti]=O"},  // dbrow_07179
    {"metal", "[Fe+3].[Fe+3].[Fe+3].[Fe+3].[O-]P([O-])(=O)OP([O-])([O-])=O.[O-]P([O-])(=O)OP([O-])([O-])=O.[O-]P([O-])(=O)OP([O-])([O-])=O"},  // dbrow_06988
    {"metal", "CC1=CC2=CC3=[N+]4C(=Cc5c(CCC(O)=O)c(C)c6C=C7C(C)=CC8=[N+]7[Co+3]4([N-]2C1=C8)[n-]56)C(CCC(O)=O)=C3C"},  // dbrow_01927
    {"metal", "[OH-].[OH-].[OH-].[Al+3]"},  // dbrow_04761
    {"metal", "[Gd+3].CC(O)CN1CCN(CC([O-])=O)CCN(CC([O-])=O)CCN(CC([O-])=O)CC1"},  // dbrow_00484
    {"metal", "O[As](O)O"},  // dbrow_04079
    {"metal", "N[C@@H](C[SeH])C(O)=O"},  // dbrow_02088
    {"bridged", "[H][C@@]12CC[C@H](O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CCC2=CC(=O)CC[C@]12C"},  // dbrow_00511
    {"bridged", "[H]C(=N[C@@H]1C(=O)N2[C@@H](C(O)=O)C(C)(C)S[C@]12[H])N1CCCCCC1"},  // dbrow_01040
    {"bridged", "[H][C@@]12C[C@@H]([C@H](OC(C)=O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CC[C@@]2([H])C[C@H](O)[C@H](C[C@]12C)N1CCOCC1)[N+]1(CC=C)CCCC1"},  // dbrow_00614
    {"bridged", "[H][C@]12SC(C)(C)[C@@H](N1C(=O)[C@H]2NC(=O)C1=C(C)ON=C1C1=CC=CC=C1)C(O)=O"},  // dbrow_00599
    {"bridged", "[H][C@@]12CCC(=O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CCC2=C(O)C(=O)CC[C@]12C"},  // dbrow_06807
    {"bridged", "[H][C@@]12C[C@H](C(=O)OOC)[C@](C)(O1)N1C3=C(C=C(CSCC)C=C3)C3=C4CNC(=O)C4=C4C5=C(C=CC(CSCC)=C5)N2C4=C13"},  // dbrow_04597
    {"bridged", "[H][C@@]12CC[C@](C)(O)[C@@]1(C)CC[C@]1([H])[C@@]3([H])CCC(=O)C(O)=C3CC[C@@]21[H]"},  // dbrow_01334
    {"bridged", "[H][C@]12CCCC3=C1C(=CC=C3)C(=O)N(C2)[C@@H]1CN2CCC1CC2"},  // dbrow_00268
    {"bridged", "[H][C@@]12CC[C@H](O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CC[C@@]2([H])C[C@H](O)CC[C@]12C"},  // dbrow_01324
    {"bridged", "[H][C@@](O)(C1=CC=CC2=CC=CC=C12)P(O)(O)=O"},  // dbrow_02909
    {"bridged", "[H][C@@]12CC(F)(F)C[C@]1([H])[C@@]([H])(OC1=C2C=C(O)C=C1COC)C1=CC=C(O)C=C1"},  // dbrow_05036
    {"bridged", "CN1CCC(CC1)=C1C2=C(SC=C2)C(=O)CC2=CC=CC=C12"},  // dbrow_00802
    {"bridged", "[H][C@@]12CC[C@H](C(C)=O)[C@@]1(C)CC[C@@]1([H])[C@@]2([H])CC[C@@]2([H])C[C@](C)(O)CC[C@]12C"},  // dbrow_04538
    {"bridged", "[H][C@@]12OC3=C(O)C=CC4=C3[C@@]11CCN(CC3CC3)[C@]([H])(C4)[C@@]11C[C@]([H])(C(C)(C)O)[C@]2(OC)C=C1"},  // dbrow_01284
    {"macro", "NCCCCNCCCNC(=O)CNC(=O)[C@@H](CSSC[C@@H](NC(=O)CC[C@@H](N)C(O)=O)C(=O)NCC(=O)NCCCNCCCCN)NC(=O)CC[C@H](N)C(O)=O"},  // dbrow_02287
    {"macro", "OCCSSCCO"},  // dbrow_02221
    {"macro", "NC(=O)CC[C@@H]1NC(=O)[C@H](CC2=CC=CC=C2)NC(=O)[C@H](CC2=CC=C(O)C=C2)NC(=O)CCSSC[C@H](NC(=O)[C@H](CC(N)=O)NC1=O)C(=O)N1CCC[C@H]1C(=O)N[C@@H](CCCNC(N)=N)C(=O)NCC(N)=O"},  // dbrow_00003
    {"macro", "[H][C@](N)(CSSCCC)C=O"},  // dbrow_03316
    {"macro", "CCN(CC)C(=S)SSC(=S)N(CC)CC"},  // dbrow_00707
    {"macro", "O[C@H]1CSSC[C@@H]1O"},  // dbrow_02418
    {"isotope", "[2H]C([2H])([2H])O"},
    {"ez", "C/C=C/C=C/C"},
    {"ez", "F/C=C\\F"},
    {"ez", "C/C=C(\\C)/C=C/C"},
    {"bridged", "C12C3C4C1C5C2C3C45"},
    {"bridged", "C1C2CC3CC1CC(C2)C3"},
    {"stereo", "C[S@@](=O)c1ccccc1"},
    {"salt", "[NH4+].[Cl-]"},
    {"stereo", "OC(=O)[C@@H]1CCCN1"},
    {"ring stereo", "C[C@@H]1CC[C@H](C)CC1"},
    {"fused", "c1ccc2c(c1)ccc1ccccc12"},
    {"macrocycle", "C1CCCCCCCCCCC1"},
    {"charged", "[O-][N+](=O)c1ccccc1"},
    {"organometallic", "CC(C)(C)[Si](C)(C)OC"},
    {"organometallic", "Cl[Pt](Cl)([NH3])[NH3]"},
    {"charged", "[C-]#[O+]"},
    {"ring", "C1=CC=CC=CC=C1"},
    {"ez stereo", "C/C=C/[C@H](O)[C@@H](C)/C=C\\C"},
    {"macrocycle", "O=C1CCCCCCCCCCCCCCO1"},
    {"steroid", "C[C@]12CC[C@H]3[C@@H](CC=C4C[C@@H](O)CC[C@]34C)[C@@H]1CC[C@@H]2O"},
    {"peptide", "N[C@@H](Cc1ccccc1)C(=O)N[C@@H](CC(=O)O)C(=O)OC"},
    {"salt", "[Cu+2].[O-]S(=O)(=O)[O-]"},
    {"organometallic", "c1ccc(cc1)[Fe]"},
    {"salt", "CC(=O)[O-].[K+]"},
    {"bridged", "C1CC2CCC1C2"},
      {"indole", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"},
      {"imidazole", "N[C@@H](Cc1cnc[nH]1)C(=O)O"},
      {"purine", "Nc1ncnc2nc[nH]c12"},
      {"xanthine", "Cn1c(=O)c2[nH]cnc2n(C)c1=O"},
      {"tetrazole", "CCCCC(=O)N(Cc1ccc(-c2ccccc2-c2nn[nH]n2)cc1)[C@H](C(=O)O)C(C)C"},
      {"ergoline", "CCN(CC)C(=O)[C@H]1CN(C)[C@@H]2Cc3c[nH]c4cccc(C2=C1)c34"},
  };
  return table;
}

// The canonical SMILES of a text, or the error met on the way. The writer
// gets the reader's own molecule properties, so the stereo the reader
// perceived (and recorded as done) is what it writes.
std::string canonical(const std::string& smiles) {
  // Nothing from the parse outlives this function but the text, so a caller that also needs the
  // topology has to parse again.
  const auto parsed = parse_smiles(smiles, {}, true);
  // Errors travel in the same string as the SMILES, and the callers tell them apart by wording:
  // invariance_problem looks for "error", and the whole-set test looks for "read error" at the
  // start. Keep both when rewording. The word cannot occur in a SMILES, where no element symbol or
  // bond gives two r's in a row.
  if (!parsed) return "read error: " + parsed.error().message();
  // The empty braces take the writer's default parameters, and the tests here rely on those
  // defaults giving the canonical form.
  const auto written = write_smiles(parsed->topology, parsed->properties, nullptr, {});
  if (!written) return "write error: " + written.error().message();
  return written->text;
}

// Empty when the molecule passes, else what went wrong.
std::string invariance_problem(const Molecule& molecule, std::int32_t seed) {
  // The reference is the writer's own output for the table's spelling. No expected text is stored,
  // so a change of the canonical atom order passes as long as all spellings still agree on one
  // text. What is tested is agreement, not a particular string.
  const std::string reference = canonical(molecule.smiles);
  // Must come before the comparisons. Without it an error text would be read as a SMILES on the
  // next line, and the unchecked use of the second parse further down would have no guarantee
  // behind it.
  if (reference.find("error") != std::string::npos) return reference;
  // The canonical text has to be a fixed point: written, read and written again, it must not
  // change. If it cannot be read at all, the error text returned here differs from the reference
  // and is reported by the same comparison.
  const std::string again = canonical(reference);
  if (again != reference) return "canonical " + reference + " reads back as " + again;
  // Read a second time because canonical() gives back only text. The result is used without a test
  // since the same text, with the same arguments, has already been read for the reference, and a
  // failure there has returned above.
  const auto parsed = parse_smiles(molecule.smiles, {}, true);
  // Asks for 20 texts from the given seed. The reader's own properties are passed on here as they
  // are in canonical(), so the random texts and the reference start from the same perceived
  // stereo.
  const auto randoms =
      write_random_smiles(parsed->topology, parsed->properties, nullptr, 20, seed, {});
  if (!randoms) return "random error: " + randoms.error().message();
  // Stops at the first text that disagrees, so one molecule yields at most one problem. The
  // message holds the random text itself, which can be fed to the reader alone to repeat the case.
  for (const std::string& text : *randoms) {
    // A random text that cannot be read or written back needs no branch of its own: the reference
    // is known to hold no "error", so an error text can never equal it.
    const std::string back = canonical(text);
    if (back != reference) return "random " + text + " reads back as " + back + ", not " + reference;
  }
  // The empty string is the pass signal. Both callers test for it, so no failure path may return
  // an empty text.
  return {};
}

// Runs the whole table even when molecules fail: each failure is recorded with EXPECT and the loop
// goes on, so one run shows all the molecules affected.
void expect_invariant(const std::vector<Molecule>& table) {
  std::size_t passed = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The seed comes from the position, not from the clock: entry 0 uses seed 1, entry 99 uses
    // seed 100. A failure therefore comes back on the next run as long as the table keeps its
    // order.
    const std::string problem = invariance_problem(table[i], static_cast<std::int32_t>(i + 1));
    // Comparing with "" instead of testing for emptiness makes the failure print the problem text
    // itself, next to the kind and the input.
    EXPECT_EQ(problem, "") << table[i].kind << ": " << table[i].smiles;
    // The count is only recorded as a test property below. The verdict comes from the EXPECT
    // above.
    if (problem.empty()) ++passed;
  }
  ::testing::Test::RecordProperty("passed", static_cast<int>(passed));
  ::testing::Test::RecordProperty("molecules", static_cast<int>(table.size()));
}

TEST(CanonicalInvariance, RandomAndCanonicalTextsReadBackToOneCanonicalText) {
  // Guards the coverage: a table cut below 100 molecules fails here and the sweep is not run,
  // instead of passing on fewer cases.
  ASSERT_GE(molecules().size(), 100u);
  expect_invariant(molecules());
}

// The whole drug set: slow, so run on demand with
// --gtest_also_run_disabled_tests. Prints how many molecules are invariant
// and the first problems met.
TEST(CanonicalInvariance, DISABLED_WholeDrugSet) {
  const auto path = tarvex::smiles::testing::data_file("drugbank_7236.smi");
  // With no lines the loop below does nothing, passed stays 0 and the last check fails, so an
  // empty data set does not count as success.
  const auto lines = tarvex::smiles::testing::read_lines(path);
  std::size_t passed = 0;
  std::size_t unreadable = 0;
  // Counts the problems other than refused inputs. It goes on rising after the first 40, and only
  // the printing stops there.
  std::size_t shown = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Keeps what stands before the first space or tab: "CCO name" is cut at index 3 and gives
    // "CCO". With neither present, find_first_of returns npos and substr takes the whole line.
    const std::string smiles = lines[i].substr(0, lines[i].find_first_of(" \t"));
    // The temporary Molecule borrows the buffer of smiles, which lives until the end of this turn,
    // and the problem returned is a string of its own. The index plus one is the seed, as in the
    // table test.
    const std::string problem =
        invariance_problem({"drug", smiles.c_str()}, static_cast<std::int32_t>(i + 1));
    if (problem.empty()) {
      ++passed;
    } else if (problem.starts_with("read error")) {
      // Only an input the reader refuses gets here. A canonical text that fails to read back
      // starts with "canonical", and a failed write with "write error", so both are printed as
      // problems and not hidden among the refusals.
      ++unreadable;
    } else if (shown++ < 40) {
      // The number printed is also the seed used, so it is enough to repeat the case.
      std::cout << "line " << i + 1 << ": " << problem << "\n";
    }
  }
  // The problems are what the two counts leave over: of 100 lines with 95 invariant and 3 refused,
  // 2 had a problem.
  std::cout << passed << " of " << lines.size() << " molecules are invariant; " << unreadable
            << " are refused by the reader\n";
  // One invariant molecule is enough to pass. The result of this run is the printed counts, not
  // the verdict.
  EXPECT_GT(passed, 0u);
}

// Checks hand-written spellings, independent of the random writer. In O[C@H](F)Cl and Cl[C@@H](F)O
// the neighbours run O, H, F, Cl and Cl, H, F, O: one exchange, which reverses the sense, so @
// becomes @@ for the same centre. In C(\C)=C/C the first methyl is written after its double-bond
// carbon, so its slash is reversed compared with C/C=C/C, and both are trans.
TEST(CanonicalInvariance, CanonicalTextDoesNotDependOnInputOrder) {
  // The same molecules written in another atom order.
  const std::vector<std::pair<const char*, const char*>> pairs{
      {"OCC", "CCO"},
      {"[Cl-].[Na+]", "[Na+].[Cl-]"},
      {"C(\\C)=C/C", "C/C=C/C"},
      {"O[C@H](F)Cl", "Cl[C@@H](F)O"},
      {"c1ccc2ccccc2c1", "c1ccc2c(c1)cccc2"},
  };
  for (const auto& [first, second] : pairs) {
    EXPECT_EQ(canonical(first), canonical(second)) << first << " / " << second;
  }
}

}  // namespace
