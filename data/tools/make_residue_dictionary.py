#!/usr/bin/env python3
"""Writes data/residue_dictionary.tsv, the built-in residue dictionary.

Each row: index, name, kind, linking type (1 peptide, 2 nucleic acid),
one-letter code ('.' for none), hydrogen count and weight in daltons of the
free component. Weights and hydrogen counts are given where the component's
formula is known with confidence (the standard amino acids, selenomethionine,
water and a few components whose values are fixed reference points) and are
computed from the formula with the atomic weights below; every other entry
keeps 0 for both. The entries left at 0 are listed by `--unknown`.

Run from the repository root: python3 data/tools/make_residue_dictionary.py
"""
import re
import sys

NAMES = """
ALA ARG ASN ABA ASP ASX CYS CSH GLN GLU GLX GLY HIS ILE LEU LYS MET MSE ORN PHE
PRO SER THR TRP TYR UNK VAL SEC PYL SEP TPO PCA CSO PTR KCX CSD LLP CME MLY DAL
TYS OCS M3L FME ALY HYP CAS CRO CSX DPR DGL DVA CSS DPN DSN DLE HIC NLE MVA MLZ
CR2 SAR DAR DLY YCM NRQ CGU 0TD MLE DAS DTR CXM TPQ DCY DSG DTY DHI MEN DTH SAC
DGN AIB SMC IAS CIR BMT DIL FGA PHI CRQ SME GHP MHO NEP TRQ TOX ALC 3FG SCH MDO
MAA GYS MK8 CR8 KPI SCY DHA OMY CAF 0AF SNN MHS MLU SNC PHD B3E MEA MED OAS GL3
FVA PHL CRF OMZ BFD MEQ DAB AGM PSU 5MU 7MG OMG UR3 OMC 2MG H2U 4SU OMU 4OC MA6
M2G 1MA 6MZ CCC 2MA 1MG 5BU MIA DOC 8OG 5CM 3DR BRU CBR HOH DOD HEM SO4 GOL EDO
NAG PO4 ACT PEG MAN FAD BMA ADP DMS ACE NH2 MPD MES NAD NAP TRS ATP PG4 GDP FUC
FMT GAL PGE FMN PLP EPE SF4 BME CIT BE7 MRD MHA BU3 PGO BU2 PDO BU1 PG6 1BO PE7
PG5 TFP DHD PEU TAU SBT SAL IOH IPA PIG B3P BTB NHE C8E OTE PE4 XPE PE8 P33 N8E
2OS 1PS CPS DMX MPO GCD DXG CM5 ACA ACN CCN GLC DR6 NH4 AZI BNG BOG BGC BCN BRO
CAC CBX ACY CBM CLO 3CO NCO CU1 CYN MA4 TAR GLO MTL SOR DMU DDQ DMF DIO DOX 12P
SDS LMT EOH EEE EGL FLO TRT FCY FRU GBL GPX HTO HTG B7G C10 16D HEZ IOD IDO ICI
ICT TLA LAT LBT LDA MN3 MRY MOH BEQ C15 MG8 POL NO3 JEF P4C CE1 DIA CXE IPH PIN
15P CRY PGR PGQ SPD SPK SPM SUC TBU TMA TEP SCN TRE ETF 144 UMQ URE YT3 ZN2 FE2
3NI SIA XYP A2G GLA NDG NGA A C G I U N F K DA DC DG DI DT
DU DN AG AL BA BR CA CD CL CM CN CO CS CU FE HG LI MG MN NA
NI NO PB RB SR Y1 ZN
""".split()

AAD = set("DAL DPR DGL DVA DPN DSN DLE DAR DLY DAS DTR DCY DSG DTY DHI DTH DGN DIL MLU MED".split())
ELS = set("HEM PO4 PEG FAD ADP ACE NH2 MES NAD NAP ATP PG4 GDP FMN PLP EPE SF4 BME".split())
PYR = set("NAG MAN BMA FUC GAL GCD GLC BNG BOG BGC SUC TRE SIA XYP A2G GLA NDG NGA".split())

CODES = {
    "A": "ALA DA A", "B": "ASX", "C": "CYS DC C", "D": "ASP", "E": "GLU", "F": "PHE",
    "G": "GLY DG G", "H": "HIS", "I": "ILE DI I", "K": "LYS", "L": "LEU", "M": "MET",
    "N": "ASN DN N", "O": "PYL", "P": "PRO", "Q": "GLN", "R": "ARG", "S": "SER",
    "T": "THR DT", "U": "SEC DU U", "V": "VAL", "W": "TRP", "X": "UNK", "Y": "TYR", "Z": "GLX",
    "a": "ABA ORN DAL AIB ALC MDO MAA DAB MA6 1MA 6MZ 2MA MIA",
    "c": "CSO CSD CME OCS CAS CSX CSS YCM DCY SMC SCH SCY CAF SNC OMC 4OC CCC DOC 5CM CBR",
    "d": "0TD DAS IAS PHD BFD", "e": "PCA DGL CGU FGA B3E", "f": "DPN PHI MEA PHL",
    "g": "CR2 SAR GHP GL3 7MG OMG 2MG M2G 1MG 8OG GDP", "h": "HIC DHI NEP CR8 MHS", "i": "DIL",
    "k": "KCX LLP MLY M3L ALY MLZ DLY KPI", "l": "DLE NLE MLE MK8",
    "m": "MSE FME NRQ CXM SME MHO MED", "n": "DSG MEN SNN", "p": "HYP DPR", "q": "DGN CRQ MEQ",
    "r": "DAR CIR AGM", "s": "CSH SEP DSN SAC GYS DHA OAS", "t": "TPO CRO DTH BMT CRF",
    "u": "PSU 5MU UR3 H2U 4SU OMU 5BU BRU", "v": "DVA MVA FVA", "w": "DTR TRQ TOX 0AF",
    "y": "PTR TYS TPQ DTY OMY",
}

# Atomic weights of the chemical-component reference the weights follow.
WEIGHTS = {
    "H": 1.00794, "B": 10.811, "C": 12.0107, "N": 14.0067, "O": 15.9994, "F": 18.9984032,
    "Na": 22.98976928, "Mg": 24.305, "Al": 26.9815386, "P": 30.973762, "S": 32.065, "Cl": 35.453,
    "K": 39.0983, "Ca": 40.078, "Mn": 54.938045, "Fe": 55.845, "Co": 58.933195, "Ni": 58.6934,
    "Cu": 63.546, "Zn": 65.38, "As": 74.9216, "Se": 78.96, "Br": 79.904, "Rb": 85.4678,
    "Sr": 87.62, "Y": 88.90585, "Ag": 107.8682, "Cd": 112.411, "I": 126.90447, "Cs": 132.9054519,
    "Ba": 137.327, "Hg": 200.59, "Pb": 207.2, "Li": 6.941,
}

# Free components (with the terminal OXT), charged where the component is.
FORMULAS = {
    "ALA": "C3H7NO2", "ARG": "C6H15N4O2", "ASN": "C4H8N2O3", "ASP": "C4H7NO4",
    "CYS": "C3H7NO2S", "GLN": "C5H10N2O3", "GLU": "C5H9NO4", "GLY": "C2H5NO2",
    "HIS": "C6H10N3O2", "ILE": "C6H13NO2", "LEU": "C6H13NO2", "LYS": "C6H15N2O2",
    "MET": "C5H11NO2S", "PHE": "C9H11NO2", "PRO": "C5H9NO2", "SER": "C3H7NO3",
    "THR": "C4H9NO3", "TRP": "C11H12N2O2", "TYR": "C9H11NO3", "VAL": "C5H11NO2",
    "MSE": "C5H11NO2Se", "HOH": "H2O",
    # Modified and D-amino acids.
    "ABA": "C4H9NO2", "ORN": "C5H12N2O2", "SEC": "C3H7NO2Se", "PYL": "C12H21N3O3",
    "SEP": "C3H8NO6P", "TPO": "C4H10NO6P", "PCA": "C5H7NO3", "CSO": "C3H7NO3S",
    "PTR": "C9H12NO6P", "KCX": "C7H14N2O4", "CSD": "C3H7NO4S", "LLP": "C14H24N3O7P",
    "CME": "C5H11NO3S2", "MLY": "C8H18N2O2", "DAL": "C3H7NO2", "TYS": "C9H11NO6S",
    "OCS": "C3H7NO5S", "M3L": "C9H21N2O2", "FME": "C6H11NO3S", "ALY": "C8H16N2O3",
    "HYP": "C5H9NO3", "CAS": "C5H12AsNO2S", "CSX": "C3H7NO3S", "DPR": "C5H9NO2",
    "DGL": "C5H9NO4", "DVA": "C5H11NO2", "CSS": "C3H7NO2S2", "DPN": "C9H11NO2",
    "DSN": "C3H7NO3", "DLE": "C6H13NO2", "HIC": "C7H11N3O2", "NLE": "C6H13NO2",
    "MVA": "C6H13NO2", "MLZ": "C7H16N2O2", "SAR": "C3H7NO2", "DAR": "C6H15N4O2",
    "YCM": "C5H10N2O3S", "CGU": "C6H9NO6", "MLE": "C7H15NO2", "DAS": "C4H7NO4",
    "DTR": "C11H12N2O2", "CXM": "C6H11NO4S", "TPQ": "C9H9NO5", "DCY": "C3H7NO2S",
    "DSG": "C4H8N2O3", "DTY": "C9H11NO3", "DHI": "C6H10N3O2", "MEN": "C5H10N2O3",
    "DTH": "C4H9NO3", "SAC": "C5H9NO4", "DGN": "C5H10N2O3", "AIB": "C4H9NO2",
    "SMC": "C4H9NO2S", "IAS": "C4H7NO4", "CIR": "C6H13N3O3", "BMT": "C10H19NO3",
    "DIL": "C6H13NO2", "FGA": "C5H9NO4", "PHI": "C9H10INO2", "SME": "C5H11NO3S",
    "GHP": "C8H9NO3", "MHO": "C5H11NO3S", "NEP": "C6H10N3O5P", "TRQ": "C11H10N2O4",
    "ALC": "C9H17NO2", "3FG": "C8H9NO4", "SCH": "C4H9NO2S2", "MAA": "C4H9NO2",
    "MK8": "C7H15NO2", "SCY": "C5H9NO3S", "DHA": "C3H5NO2", "CAF": "C5H12AsNO3S",
    "MHS": "C7H11N3O2", "SNC": "C3H6N2O3S", "PHD": "C4H8NO7P", "MEA": "C10H13NO2",
    "MED": "C5H11NO2S", "OAS": "C5H9NO4", "GL3": "C2H5NOS", "FVA": "C6H11NO3",
    "PHL": "C9H13NO", "MEQ": "C6H12N2O3", "DAB": "C4H10N2O2",
    # Nucleotides (5'-monophosphates).
    "PSU": "C9H13N2O9P", "5MU": "C10H15N2O9P", "OMG": "C11H16N5O8P", "UR3": "C10H15N2O9P",
    "OMC": "C10H16N3O8P", "2MG": "C11H16N5O8P", "H2U": "C9H15N2O9P", "4SU": "C9H13N2O8PS",
    "OMU": "C10H15N2O9P", "MA6": "C12H18N5O7P", "M2G": "C12H18N5O8P", "1MA": "C11H16N5O7P",
    "6MZ": "C11H16N5O7P", "2MA": "C11H16N5O7P", "1MG": "C11H16N5O8P", "5BU": "C9H12BrN2O9P",
    "DOC": "C9H14N3O6P", "8OG": "C10H14N5O8P", "5CM": "C10H16N3O7P", "3DR": "C5H11O6P",
    "BRU": "C9H12BrN2O8P", "CBR": "C9H13BrN3O7P",
    "C": "C9H14N3O8P", "G": "C10H14N5O8P", "I": "C10H13N4O8P", "U": "C9H13N2O9P",
    "DC": "C9H14N3O7P", "DG": "C10H14N5O7P", "DI": "C10H13N4O7P", "DU": "C9H13N2O8P",
    # Buffers, solvents, cofactors and saccharides, in the charge state of
    # the component (PO4 3-, ACT 1-, TRS 1+, ...).
    "EDO": "C2H6O2", "NAG": "C8H15NO6", "PO4": "O4P", "ACT": "C2H3O2", "PEG": "C4H10O3",
    "MAN": "C6H12O6", "FAD": "C27H33N9O15P2", "BMA": "C6H12O6", "ADP": "C10H15N5O10P2",
    "DMS": "C2H6OS", "ACE": "C2H4O", "NH2": "H2N", "MPD": "C6H14O2", "MES": "C6H13NO4S",
    "NAD": "C21H27N7O14P2", "NAP": "C21H28N7O17P3", "TRS": "C4H12NO3", "ATP": "C10H16N5O13P3",
    "PG4": "C8H18O5", "GDP": "C10H15N5O11P2", "FUC": "C6H12O5", "FMT": "CH2O2", "GAL": "C6H12O6",
    "PGE": "C6H14O4", "FMN": "C17H21N4O9P", "PLP": "C8H10NO6P", "EPE": "C8H18N2O4S",
    "SF4": "Fe4S4", "BME": "C2H6OS", "CIT": "C6H8O7", "MRD": "C6H14O2", "BU3": "C4H10O2",
    "PGO": "C3H8O2", "BU2": "C4H10O2", "PDO": "C3H8O2", "BU1": "C4H10O2", "1BO": "C4H10O",
    "TAU": "C2H7NO3S", "SBT": "C4H10O", "SAL": "C7H6O3", "IPA": "C3H8O", "B3P": "C11H26N2O6",
    "BTB": "C8H19NO5", "NHE": "C8H17NO3S", "CPS": "C32H58N2O7S", "MPO": "C7H15NO4S",
    "ACA": "C6H13NO2", "ACN": "C3H6O", "CCN": "C2H3N", "GLC": "C6H12O6", "NH4": "H4N",
    "AZI": "N3", "BNG": "C15H30O6", "BOG": "C14H28O6", "BGC": "C6H12O6", "BCN": "C6H13NO4",
    "CAC": "C2H6AsO2", "ACY": "C2H4O2", "3CO": "Co", "CU1": "Cu", "CYN": "CN", "TAR": "C4H6O6",
    "MTL": "C6H14O6", "SOR": "C6H14O6", "DMF": "C3H7NO", "DIO": "C4H8O2", "DOX": "C4H8O2",
    "SDS": "C12H26O4S", "LMT": "C24H46O11", "EOH": "C2H6O", "EEE": "C4H8O2", "EGL": "C2H6O2",
    "FRU": "C6H12O6", "GBL": "C4H6O2", "B7G": "C13H26O6", "16D": "C6H16N2", "HEZ": "C6H14O2",
    "IOD": "I", "ICT": "C6H8O7", "TLA": "C4H6O6", "LAT": "C12H22O11", "LBT": "C12H22O11",
    "LDA": "C14H31NO", "MN3": "Mn", "MRY": "C4H10O4", "MOH": "CH4O", "POL": "C3H8O",
    "NO3": "NO3", "IPH": "C6H6O", "PIN": "C8H18N2O6S2", "CRY": "C3H8O3", "PGR": "C3H8O2",
    "PGQ": "C3H8O2", "SPD": "C7H19N3", "SPM": "C10H26N4", "SUC": "C12H22O11", "TBU": "C4H10O",
    "TMA": "C4H12N", "SCN": "CNS", "TRE": "C12H22O11", "ETF": "C2H3F3O", "URE": "CH4N2O",
    "YT3": "Y", "FE2": "Fe", "3NI": "Ni",
    # Single-atom ions.
    "AG": "Ag", "AL": "Al", "BA": "Ba", "BR": "Br", "CA": "Ca", "CD": "Cd", "CL": "Cl",
    "CO": "Co", "CS": "Cs", "CU": "Cu", "FE": "Fe", "HG": "Hg", "LI": "Li", "MG": "Mg",
    "MN": "Mn", "NA": "Na", "NI": "Ni", "PB": "Pb", "RB": "Rb", "SR": "Sr",
    # Ions whose formula is what their code names: the element, or for CN
    # the cyanide ion, by the IUPAC Recommendations 2005 on the nomenclature
    # of inorganic chemistry (fluoride F-, potassium K+, cyanide CN-, zinc
    # Zn2+, an yttrium ion); the weight is that of the bare ion's atoms.
    "F": "F", "K": "K", "CN": "CN", "ZN2": "Zn", "Y1": "Y",
}

# The saccharides that keep no value: their components are not settled
# between anomers in the reference.
NO_VALUE = {"SIA", "XYP", "A2G", "GLA", "NDG", "NGA"}

# Reference values of components whose weight is fixed outside these formulas.
GIVEN = {
    "UNK": (103.120, 9), "DOD": (20.028, 2), "SO4": (96.063, 0), "GOL": (92.094, 8),
    "HEM": (616.487, 32), "A": (347.221, 14), "N": (214.110, 11), "DA": (331.222, 14),
    "DT": (322.208, 15), "DN": (198.111, 14), "CM": (60.052, 4), "NO": (30.006, 0),
    "ZN": (65.380, 0),
}


def formula_weight(formula):
    weight, hydrogens = 0.0, 0
    for symbol, count in re.findall(r"([A-Z][a-z]?)(\d*)", formula):
        n = int(count) if count else 1
        weight += WEIGHTS[symbol] * n
        if symbol == "H":
            hydrogens += n
    return round(weight, 3), hydrogens


def kind_of(index, name):
    if index <= 127:
        return "AAD" if name in AAD else "AA"
    if 128 <= index <= 147 or 327 <= index <= 332:
        return "RNA"
    if 148 <= index <= 153 or 335 <= index <= 341:
        return "DNA"
    if index in (154, 155):
        return "HOH"
    if 156 <= index <= 326:
        return "ELS" if name in ELS else "PYR" if name in PYR else "BUF"
    return "ELS" if name == "NO" else "BUF"


def main():
    assert len(NAMES) == 367, len(NAMES)
    code_of = {}
    for code, names in CODES.items():
        for name in names.split():
            code_of[name] = code
    rows, unknown = [], []
    for index, name in enumerate(NAMES):
        kind = kind_of(index, name)
        linking = 1 if kind in ("AA", "AAD") else 2 if kind in ("RNA", "DNA") else 0
        if name in ("ACE", "NH2", "ACA"):
            linking = 1
        if name == "GDP":
            linking = 2
        if name in NO_VALUE:
            weight, hydrogens = 0.0, 0
            unknown.append(name)
        elif name in FORMULAS:
            weight, hydrogens = formula_weight(FORMULAS[name])
        elif name in GIVEN:
            weight, hydrogens = GIVEN[name]
        else:
            weight, hydrogens = 0.0, 0
            unknown.append(name)
        rows.append(f"{index}\t{name}\t{kind}\t{linking}\t{code_of.get(name, '.')}\t{hydrogens}\t{weight:.3f}")
    if "--unknown" in sys.argv:
        print(" ".join(unknown))
        return
    with open("data/residue_dictionary.tsv", "w") as out:
        out.write("# Built-in residue dictionary, written by data/tools/make_residue_dictionary.py.\n")
        out.write("# index\tname\tkind\tlinking\tone-letter code ('.' none)\thydrogens\tweight\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
