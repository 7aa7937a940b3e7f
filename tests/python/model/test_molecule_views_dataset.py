"""Atom and bond views of every drug that reads agree with the molecule and
with its SMILES text: counts, elements, charges, hydrogens, aromaticity,
ring membership, bond orders and the Hill formula."""

import functools
from collections import Counter


import data_files
import smiles_facts
import tarvex

DATA = data_files.DRUGS


def ring_bonds(atom_count, bonds):
    """The bonds that lie on a cycle: every bond that is not a bridge
    (iterative low-link search)."""
    neighbours = [[] for _ in range(atom_count)]
    for index, bond in enumerate(bonds):
        neighbours[bond.begin()].append((bond.end(), index))
        neighbours[bond.end()].append((bond.begin(), index))
    order = [-1] * atom_count
    low = [0] * atom_count
    bridges = set()
    counter = 0
    for root in range(atom_count):
        if order[root] != -1:
            continue
        order[root] = low[root] = counter
        counter += 1
        stack = [(root, -1, iter(neighbours[root]))]
        while stack:
            atom, via, edges = stack[-1]
            for neighbour, bond in edges:
                if bond == via:
                    continue
                if order[neighbour] == -1:
                    order[neighbour] = low[neighbour] = counter
                    counter += 1
                    stack.append((neighbour, bond, iter(neighbours[neighbour])))
                    break
                low[atom] = min(low[atom], order[neighbour])
            else:
                stack.pop()
                if stack:
                    parent = stack[-1][0]
                    low[parent] = min(low[parent], low[atom])
                    if low[atom] > order[parent]:
                        bridges.add(via)
    return {index for index in range(len(bonds)) if index not in bridges}


@functools.cache
def read_drugs():
    read = []
    for line in DATA.read_text().splitlines():
        smiles, name = line.split("\t")
        try:
            read.append((name, smiles, tarvex.Molecule.from_smiles(smiles)))
        except ValueError:
            continue
    return read


def drugs():
    return read_drugs()


def test_views_agree_with_every_drug():
    read = 0
    for name, smiles, molecule in drugs():
        read += 1
        if molecule.num_bonds():
            first = molecule.bond(0)
            assert first.order_name() == first.order().name, name
        atoms, bonds = molecule.atoms(), molecule.bonds()
        assert len(atoms) == molecule.num_atoms() and len(bonds) == molecule.num_bonds(), name

        counts = Counter()
        degree = Counter()
        for bond in bonds:
            degree[bond.begin()] += 1
            degree[bond.end()] += 1
            assert bond.is_aromatic() == (bond.order_code() == 12), name
        in_ring = ring_bonds(len(atoms), bonds)
        ring_atoms = {atom for i in in_ring for atom in (bonds[i].begin(), bonds[i].end())}
        for index, bond in enumerate(bonds):
            if bond.is_aromatic():
                assert index in in_ring, (name, index)
                assert atoms[bond.begin()].is_aromatic() and atoms[bond.end()].is_aromatic()
        for atom, metadata in zip(atoms, molecule.atom_metadata()):
            symbol = atom.element().symbol()
            counts[symbol] += 1
            counts["H"] += atom.total_hydrogens()
            assert atom.degree() == degree[atom.id()] == metadata.degree(), name
            assert atom.total_hydrogens() == metadata.total_hydrogens(), name
            assert atom.total_valence() == metadata.total_valence(), name
            assert atom.total_hydrogens() == atom.explicit_hydrogens() + atom.implicit_hydrogens()
            if atom.is_aromatic():
                assert atom.id() in ring_atoms, (name, atom.id())

        facts = smiles_facts.Facts(smiles)
        assert smiles_facts.hill_formula(counts) == facts.formula, name
        assert sum(a.formal_charge() for a in atoms) == facts.net_charge, name
        assert len(bonds) - len(atoms) + components(len(atoms), bonds) == facts.ring_closures, name
        assert sum(b.order_name() == "TRIPLE" for b in bonds) == facts.triple_bonds, name
        # The single-atom read and the block's rows agree with the list.
        last = len(atoms) - 1
        if last >= 0:
            assert repr(molecule.atom(last)) == repr(atoms[last])
            assert molecule.atom(last).total_hydrogens() == atoms[last].total_hydrogens()
        if read % 10 == 0:
            block_atoms = molecule.topology().atoms
            assert [repr(a) for a in block_atoms] == [repr(a) for a in atoms], name
    assert read > 7000


def components(atom_count, bonds):
    parent = list(range(atom_count))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for bond in bonds:
        parent[find(bond.begin())] = find(bond.end())
    return len({find(i) for i in range(atom_count)})


def test_every_drug_round_trips_through_a_builder_and_atom_by_atom():
    """to_builder() gives back the same molecule; a builder fed atom and bond
    records from the views builds the molecule the SMILES gave once
    sanitized (chirality aside: the records carry none)."""
    checked = 0
    for name, smiles, molecule in drugs():
        checked += 1
        if checked % 3:  # a third of the set keeps the run short
            continue
        rebuilt = molecule.to_builder().build()
        assert rebuilt.to_smiles() == molecule.to_smiles(), name
        if checked % 9:
            continue
        flat = tarvex.SmilesWriteParams(isomeric_smiles=False)
        kekule = molecule.with_kekulized_bonds()
        builder = tarvex.MoleculeBuilder.new()
        for atom in kekule.atoms():
            spec = (tarvex.AtomSpec(atom.element())
                    .with_formal_charge(atom.formal_charge())
                    .with_explicit_hydrogens(atom.explicit_hydrogens())
                    .with_no_implicit(atom.no_implicit()))
            if atom.isotope() is not None:
                spec = spec.with_isotope(atom.isotope())
            assert builder.add_atom(spec) == atom.id()
        for bond in kekule.bonds():
            assert builder.add_bond(tarvex.BondSpec(bond.begin(), bond.end(), bond.order())) == \
                bond.id()
        built = builder.build().sanitize()
        assert built.to_smiles_with_params(flat) == molecule.to_smiles_with_params(flat), name
