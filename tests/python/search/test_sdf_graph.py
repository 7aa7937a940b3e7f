"""The graph of an SD record from Python: SdfGraph, SdfRecord.graph(),
SdfRecord.query_graph() and SdfRecord.from_query_graph()."""

import pytest

import tarvex
from tarvex import Molecule, SdfGraph, SdfRecord

# C-C-[N,O]: the third atom is an atom list.
ATOM_LIST = """amine or alcohol
  tarvex    2D

  3  2  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5980    0.0000    0.0000 L   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0  0  0  0
  2  3  1  0  0  0  0
M  ALS   3  2 F N   O   
M  END
> <ID>
Q1

> <ID>
Q1b

> <note>
two
lines

$$$$
"""

# C~C: a bond of any order.
ANY_BOND = """any bond
  tarvex    2D

  2  1  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  8  0  0  0  0
M  END
$$$$
"""

CONCRETE = """ethanol
  tarvex    2D

  3  2  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5980    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0  0  0  0
  2  3  1  0  0  0  0
M  END
> <ID>
E1

$$$$
"""


@pytest.mark.parametrize("block, hits, misses", [
    (ATOM_LIST, ["CCO", "CCN", "OCCN", "CC(=O)O"], ["CCC", "CCCl", "CO", "CCS"]),
    (ANY_BOND, ["CC", "C=C", "C#C", "c1ccccc1"], ["CO", "C", "O=O"]),
])
def test_query_records_give_query_graphs_that_match(block, hits, misses):
    record = SdfRecord.from_sdf(block)
    graph = record.graph()
    assert isinstance(graph, SdfGraph)
    assert graph.kind == "query_graph" and graph.molecule is None
    assert repr(graph) == "SdfGraph(kind='query_graph')"
    for query in (record.query_graph(), graph.query_graph):
        assert isinstance(query, tarvex.QueryGraph)
        assert len(query) == (3 if block is ATOM_LIST else 2)
        for smiles in hits:
            assert Molecule.from_smiles(smiles).has_substruct_match(query), smiles
        for smiles in misses:
            assert not Molecule.from_smiles(smiles).has_substruct_match(query), smiles
    with pytest.raises(tarvex.SdfError, match="expected SDF molecule payload, found query_graph"):
        record.molecule()


def test_concrete_records_give_molecules():
    record = SdfRecord.from_sdf(CONCRETE)
    graph = record.graph()
    assert graph.kind == "molecule" and graph.query_graph is None
    assert repr(graph) == "SdfGraph(kind='molecule')"
    assert isinstance(graph.molecule, Molecule)
    assert graph.molecule.to_smiles() == record.molecule().to_smiles() == "CCO"
    with pytest.raises(tarvex.SdfError,
                       match="^expected SDF query_graph payload, found molecule$") as raised:
        record.query_graph()
    assert (raised.value.kind, raised.value.expected, raised.value.actual) == (
        "WrongGraphKind", "query_graph", "molecule")


def test_graphs_are_independent_copies():
    record = SdfRecord.from_sdf(CONCRETE)
    graph = record.graph()
    assert graph is not record.graph()
    first, second = graph.molecule, graph.molecule
    assert first is not second
    first.add_hydrogens_()
    assert first.num_atoms() == 9
    assert second.num_atoms() == graph.molecule.num_atoms() == record.molecule().num_atoms() == 3
    assert record.graph().molecule.num_atoms() == 3

    query_record = SdfRecord.from_sdf(ATOM_LIST)
    query_graph = query_record.graph()
    assert query_graph.query_graph is not query_graph.query_graph
    assert query_record.query_graph() is not query_record.query_graph()
    # Attributes are read-only.
    for name in ("kind", "molecule", "query_graph"):
        with pytest.raises(AttributeError):
            setattr(query_graph, name, None)
    with pytest.raises(TypeError):
        SdfGraph()
    # A graph outlives its record.
    del query_record
    assert Molecule.from_smiles("CCN").has_substruct_match(query_graph.query_graph)


def test_from_query_graph_keeps_fields_and_predicates():
    source = SdfRecord.from_sdf(ATOM_LIST)
    record = SdfRecord.from_query_graph(source.query_graph(), source.properties())
    assert record.graph().kind == "query_graph"
    assert record.title() == source.title() == "amine or alcohol"
    assert record.data_fields() == source.data_fields() == [
        ("ID", "Q1"), ("ID", "Q1b"), ("note", "two\nlines")]
    assert record.data_field("ID") == "Q1"
    assert (record.index(), record.source_coordinate_dim()) == (0, None)
    assert source.source_coordinate_dim() == tarvex.CoordinateDimension.TwoD
    assert "M  ALS   3  2 F N   O   " in record.to_mol()
    text = record.to_sdf()
    assert text.endswith("$$$$\n") and "<note>  \ntwo\nlines\n" in text
    again = SdfRecord.from_sdf(text)
    assert again.data_fields() == source.data_fields()
    query = again.query_graph()
    assert Molecule.from_smiles("CCO").has_substruct_match(query)
    assert not Molecule.from_smiles("CCC").has_substruct_match(query)
    # A SMARTS query becomes a record too, without data fields.
    smarts = SdfRecord.from_query_graph(tarvex.parse_smarts("[#6]-[#8]"),
                                        Molecule.from_smiles("C").properties())
    assert smarts.data_fields() == [] and smarts.title() is None
    assert Molecule.from_smiles("CO").has_substruct_match(smarts.query_graph())


def test_from_query_graph_refuses_wrong_arguments():
    query = tarvex.parse_smarts("CO")
    properties = SdfRecord.from_sdf(CONCRETE).properties()
    for args, argument in [((Molecule.from_smiles("CO"), properties), "query"),
                           ((None, properties), "query"),
                           ((query, {}), "properties"),
                           ((query, None), "properties")]:
        with pytest.raises(TypeError) as raised:
            SdfRecord.from_query_graph(*args)
        assert f"while processing '{argument}'" in "".join(getattr(raised.value, "__notes__", []))
    with pytest.raises(TypeError):
        SdfRecord.from_query_graph(query)
    assert SdfRecord.from_query_graph(query=query, properties=properties).data_fields() == [
        ("ID", "E1")]
