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
WEIGHTS = {"H": 1.00794, "C": 12.0107, "N": 14.0067, "O": 15.9994, "S": 32.065, "Se": 78.96}

# Free components (with the terminal OXT), charged where the component is.
FORMULAS = {
    "ALA": "C3H7NO2", "ARG": "C6H15N4O2", "ASN": "C4H8N2O3", "ASP": "C4H7NO4",
    "CYS": "C3H7NO2S", "GLN": "C5H10N2O3", "GLU": "C5H9NO4", "GLY": "C2H5NO2",
    "HIS": "C6H10N3O2", "ILE": "C6H13NO2", "LEU": "C6H13NO2", "LYS": "C6H15N2O2",
    "MET": "C5H11NO2S", "PHE": "C9H11NO2", "PRO": "C5H9NO2", "SER": "C3H7NO3",
    "THR": "C4H9NO3", "TRP": "C11H12N2O2", "TYR": "C9H11NO3", "VAL": "C5H11NO2",
    "MSE": "C5H11NO2Se", "HOH": "H2O",
}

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
        if name in FORMULAS:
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
