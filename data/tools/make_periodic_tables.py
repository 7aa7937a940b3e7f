#!/usr/bin/env python3
"""Writes data/elements.txt and data/isotopes.txt.

Sources, column by column:
  covalent radius   Cordero et al., "Covalent radii revisited", Dalton Trans.
                    2008, 2832-2838, Table 2 (Z 1-96; C sp3, Mn/Fe/Co low
                    spin); Pyykko and Atsumi, "Molecular single-bond covalent
                    radii for elements 1-118", Chem. Eur. J. 15 (2009) 186-197
                    (Z 97-118)
  Rb0               Pyykko and Atsumi 2009 single-bond radii, except the
                    values kept fixed in FIXED_ROWS
  vdW radius        Blue Obelisk Data Repository (Debian package bodr,
                    elements.xml, bo:radiusVDW); 2.0 for Z 110-117, which
                    bodr lacks (its value for elements without a measured
                    radius)
  atomic weight     IUPAC/CIAAW standard atomic weights 2011 as shipped in
                    bodr (bo:mass), except the values kept fixed in FIXED_ROWS
  common isotope    the isotope whose exact mass bodr gives for the element
                    (bo:exactMass); Ts from NIST
  isotopes          bodr isotopes.xml (exact masses, abundances in percent);
                    Lv, Ts and Og from NIST "Atomic Weights and Isotopic
                    Compositions"; Db to Mt carry no isotope rows
  valences, outer electrons, periods: chemistry rules written out below

Usage: make_periodic_tables.py [bodr share dir] (default /usr/share/bodr)
"""
import os
import sys
import xml.etree.ElementTree as ET

CML = "{http://www.xml-cml.org/schema}"
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

SYMBOLS = """* H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni
Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr
Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th
Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og""".split()

# Cordero et al. 2008, Z 1-96, in angstrom.
CORDERO = """0.31 0.28 1.28 0.96 0.84 0.76 0.71 0.66 0.57 0.58 1.66 1.41 1.21 1.11 1.07 1.05
1.02 1.06 2.03 1.76 1.70 1.60 1.53 1.39 1.39 1.32 1.26 1.24 1.32 1.22 1.22 1.20 1.19 1.20
1.20 1.16 2.20 1.95 1.90 1.75 1.64 1.54 1.47 1.46 1.42 1.39 1.45 1.44 1.42 1.39 1.39 1.38
1.39 1.40 2.44 2.15 2.07 2.04 2.03 2.01 1.99 1.98 1.98 1.96 1.94 1.92 1.92 1.89 1.90 1.87
1.87 1.75 1.70 1.62 1.51 1.44 1.41 1.36 1.36 1.32 1.45 1.46 1.48 1.40 1.50 1.50 2.60 2.21
2.15 2.06 2.00 1.96 1.90 1.87 1.80 1.69""".split()

# Pyykko and Atsumi 2009 single-bond radii, Z 1-118, in picometre.
PYYKKO = """32 46 133 102 85 75 71 63 64 67 155 139 126 116 111 103 99 96 196 171 148 136
134 122 119 116 111 110 112 118 124 121 121 116 114 117 210 185 163 154 147 138 128 125
125 120 128 136 142 140 140 136 133 131 232 196 180 163 176 174 173 172 168 169 168 167
166 165 164 170 162 152 146 137 131 129 122 123 124 133 144 144 151 145 147 142 223 201
186 175 169 170 171 172 166 166 168 168 165 167 173 176 161 157 149 143 141 134 129 128
121 122 136 143 162 175 165 157""".split()

# Lv, Ts and Og from NIST: (atomic number, mass number, exact mass).
NIST_ISOTOPES = [
    (116, 289, "289.19816"), (116, 290, "290.19864"), (116, 291, "291.20108"),
    (116, 292, "292.20174"), (116, 293, "293.20449"),
    (117, 291, "291.20553"), (117, 292, "292.20746"), (117, 293, "293.20824"),
    (117, 294, "294.21046"),
    (118, 293, "293.21356"), (118, 294, "294.21392"), (118, 295, "295.21624"),
]

# Rows whose values are fixed by the toolkit's own conventions and reproduced
# exactly (covalent radius, Rb0, vdW radius, atomic weight, common isotope,
# common isotope mass).
FIXED_ROWS = {
    1: "1 H 1 0.31 0.33 1.2 1.008 1 1 1.007825032 1",
    3: "3 Li 2 1.28 1.23 2.2 6.941 1 7 7.01600455 1 -1",
    6: "6 C 2 0.76 0.77 1.7 12.011 4 12 12 4",
    16: "16 S 3 1.05 1.04 1.8 32.067 6 32 31.972071 2 4 6",
    26: "26 Fe 4 1.32 1.17 2.05 55.845 8 56 55.9349375 -1",
    54: "54 Xe 5 1.40 1.98 2.16 131.29 8 132 131.9041535 0 2 4 6",
    118: "118 Og 7 1.57 0 2.0 294 2 294 294.21392 -1",
}
FIXED_COMMON_ISOTOPE = {105: 268}  # dubnium's longest-lived isotope

ELEMENTS_HEADER = """\
# One element per line: atomic number, symbol, period, covalent radius, Rb0
# bond radius, van der Waals radius (angstrom), atomic weight, outer electrons,
# common isotope (mass number, exact mass), allowed valences (-1: any).
#
# Sources. The rows of H, Li, C, S, Fe, Xe and Og are the toolkit's fixed
# reference rows. Elsewhere:
#   covalent radius: Cordero et al., Dalton Trans. 2008, 2832 (Z 1-96; C sp3,
#     Mn, Fe, Co low spin); Pyykko and Atsumi, Chem. Eur. J. 15 (2009) 186,
#     single-bond radii (Z 97-118)
#   Rb0: Pyykko and Atsumi 2009 single-bond radii
#   van der Waals radius: Blue Obelisk Data Repository (bodr) elements.xml;
#     2.0 for Z 110-117, bodr's value for elements without a measured radius
#   atomic weight: IUPAC/CIAAW standard atomic weights 2011, as in bodr
#   common isotope: the isotope whose exact mass bodr gives for the element;
#     Db its longest-lived isotope 268 (mass from bodr isotopes.xml); Ts from
#     NIST "Atomic Weights and Isotopic Compositions"
#   outer electrons, valences: the toolkit's valence model
#   Generated by data/tools/make_periodic_tables.py."""

VALENCES = {
    "1": "H F Cl Br Cs Fr", "0": "He Ne Ar Kr Rn", "1 -1": "Li Na K Rb", "2": "Be O",
    "2 -1": "Mg Ca Sr Ba Ra", "3": "B N Al Ga In", "4": "C Si Ge", "3 5": "P As Sb Bi",
    "2 4 6": "S Se Te Po", "2 4": "Sn Pb", "1 3 5": "I At", "0 2 4 6": "Xe",
}
VALENCE_OF = {sym: v for v, syms in VALENCES.items() for sym in syms.split()}

MAIN_GROUP_OUTER = {}
for count, syms in {
    1: "H Li Na K Rb Cs Fr", 2: "He Be Mg Ca Sr Ba Ra", 3: "B Al Ga In Tl Nh",
    4: "C Si Ge Sn Pb Fl", 5: "N P As Sb Bi Mc", 6: "O S Se Te Po Lv", 7: "F Cl Br I At Ts",
    8: "Ne Ar Kr Xe Rn Og",
}.items():
    for sym in syms.split():
        MAIN_GROUP_OUTER[sym] = count


def outer_electrons(z, sym):
    if z >= 104:
        return 2
    if sym in MAIN_GROUP_OUTER:
        return MAIN_GROUP_OUTER[sym]
    if z == 0:
        return 0
    for first in (21, 39):  # Sc and Y start the d rows at group 3
        if first <= z <= first + 9:
            group = z - first + 3
            return 2 if group == 12 else group
    for la in (57, 89):  # La/Ac 3, Ce/Th 4, Pr/Pa 3, then 4 to 15 from Nd/U
        offset = z - la
        if 0 <= offset <= 14:
            return {0: 3, 1: 4, 2: 3}.get(offset, offset + 1)
    if 72 <= z <= 80:  # Hf to Hg
        group = z - 68
        return 2 if group == 12 else group
    raise ValueError(f"no outer-electron rule for {sym}")


def period(z):
    for last, p in ((0, 0), (2, 1), (10, 2), (18, 3), (36, 4), (54, 5), (86, 6), (118, 7)):
        if z <= last:
            return p


def read_bodr(share):
    elements = {}
    for atom in ET.parse(os.path.join(share, "elements.xml")).getroot().iter(CML + "atom"):
        fields = {s.get("dictRef"): (s.text or "").strip() for s in atom.findall(CML + "scalar")}
        elements[int(fields["bo:atomicNumber"])] = fields
    isotopes = {}
    for iso in ET.parse(os.path.join(share, "isotopes.xml")).getroot().iter(CML + "isotope"):
        fields = {s.get("dictRef"): (s.text or "").strip() for s in iso.findall(CML + "scalar")}
        z = int(fields["bo:atomicNumber"])
        isotopes.setdefault(z, []).append(
            (int(iso.get("number")), fields["bo:exactMass"], fields.get("bo:relativeAbundance", "0")))
    return elements, isotopes


def main():
    share = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/bodr"
    elements, isotopes = read_bodr(share)
    for z in range(105, 110):
        isotopes.pop(z, None)
    for z, number, mass in NIST_ISOTOPES:
        isotopes.setdefault(z, []).append((number, mass, "0"))
    for rows in isotopes.values():
        rows.sort()

    lines = []
    for z, sym in enumerate(SYMBOLS):
        if z in FIXED_ROWS:
            lines.append(FIXED_ROWS[z])
            continue
        if z == 0:
            lines.append("0 * 0 0 0 0 0 0 0 0 -1")
            continue
        bodr = elements[z]
        covalent = CORDERO[z - 1] if z <= 96 else f"{int(PYYKKO[z - 1]) / 100:.2f}"
        rb0 = f"{int(PYYKKO[z - 1]) / 100:.2f}"
        vdw = bodr.get("bo:radiusVDW", "2.0")
        if vdw == "2":
            vdw = "2.0"
        weight = bodr["bo:mass"]
        by_number = {number: mass for number, mass, _ in isotopes.get(z, [])}
        if z in FIXED_COMMON_ISOTOPE:
            common = FIXED_COMMON_ISOTOPE[z]
            common_mass = dict((n, m) for n, m, _ in read_bodr(share)[1][z])[common]
        elif "bo:exactMass" in bodr:
            common_mass = bodr["bo:exactMass"]
            common = round(float(common_mass))
        else:  # Ts: bodr names only the mass number
            common = round(float(weight))
            common_mass = by_number[common]
        valences = VALENCE_OF.get(sym, "-1")
        lines.append(f"{z} {sym} {period(z)} {covalent} {rb0} {vdw} {weight} "
                     f"{outer_electrons(z, sym)} {common} {common_mass} {valences}")
    # The fixed rows follow the same rules for everything but the data columns,
    # and agree with the published radii.
    for z, line in FIXED_ROWS.items():
        fields = line.split()
        expected_covalent = CORDERO[z - 1] if z <= 96 else f"{int(PYYKKO[z - 1]) / 100:.2f}"
        assert fields[3] == expected_covalent, (line, expected_covalent)
        assert float(fields[5]) == float(elements[z].get("bo:radiusVDW", "2")), line
        assert int(fields[2]) == period(z) and int(fields[7]) == outer_electrons(z, SYMBOLS[z]), line
        assert " ".join(fields[10:]) == VALENCE_OF.get(SYMBOLS[z], "-1"), line

    with open(os.path.join(DATA, "elements.txt"), "w", newline="\n") as out:
        out.write("\n".join(ELEMENTS_HEADER.splitlines() + lines))
    iso_lines = []
    for z in sorted(isotopes):
        for number, mass, abundance in isotopes[z]:
            iso_lines.append(f"{z} {number} {mass} {abundance}")
    with open(os.path.join(DATA, "isotopes.txt"), "w", newline="") as out:
        out.write("# One isotope per line: atomic number, mass number, exact mass, natural\r\n"
                  "# abundance in percent. Blue Obelisk Data Repository (bodr) isotopes.xml;\r\n"
                  "# Lv, Ts and Og from NIST \"Atomic Weights and Isotopic Compositions\".\r\n")
        out.write("".join(l + "\r\n" for l in iso_lines))
    print(f"{len(lines)} element rows, {len(iso_lines)} isotope rows, "
          f"{len(isotopes)} elements with isotopes, at most {max(map(len, isotopes.values()))} each")


if __name__ == "__main__":
    main()
