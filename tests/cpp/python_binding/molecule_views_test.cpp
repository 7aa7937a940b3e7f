// Views of molecule rows that no Python entry point can write yet: stored
// CIP labels of every kind, template attachments, SD property lists, stereo
// groups, texts that are not UTF-8 and conformers one row short. The
// molecules are built natively and handed to Python code that checks them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "python/src/ops/builder.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/molecule.hpp"

namespace tarvex::py {
namespace {

// Runs `code` with `m` bound to a Molecule holding `molecule`; returns the
// text of the exception it raised, or "" when it ran through.
std::string run(const std::string& code, ops::Molecule molecule) {
  // The molecule is moved into the Python object, so the script works on the only copy this
  // function has.
  Ref object = molecule_object(std::move(molecule));
  if (!object) return "<no object>";
  // Each run gets its own globals, so names set by one script cannot reach the next.
  Ref globals = Ref::steal(PyDict_New());
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  PyDict_SetItemString(globals.get(), "tarvex", module.get());
  PyDict_SetItemString(globals.get(), "m", object.get());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  // Py_file_input allows whole scripts of several statements. A failed assert in the script raises
  // AssertionError, which ends the run and comes back as text.
  Ref result = Ref::steal(PyRun_String(code.c_str(), Py_file_input, globals.get(), globals.get()));
  if (result) return "";
  PyObject* error = PyErr_GetRaisedException();
  // The repr is used because a bare assert has an empty str, which would look like the "" of a
  // successful run; its repr is "AssertionError()".
  Ref text = Ref::steal(PyObject_Repr(error));
  Py_XDECREF(error);
  return text ? PyUnicode_AsUTF8(text.get()) : "<unprintable>";
}

// A chain of `count` carbons, the first atom's store filled by `fill`.
template <class Fill>
ops::Molecule chain(std::size_t count, Fill fill) {
  std::vector<model::Atom> atoms(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Ids equal row positions, which lets the callers name atoms by index in bonds, groups and
    // attachments.
    atoms[i].id = model::AtomId(i);
    atoms[i].atomic_number = 6;
  }
  std::vector<model::Bond> bonds;
  // Writing i + 1 < count keeps a count of 0 from wrapping around, as count - 1 would. Three atoms
  // give bonds 0-1 and 1-2, and one atom gives none.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    model::Bond bond;
    bond.id = model::BondId(i);
    bond.begin = model::AtomId(i);
    bond.end = model::AtomId(i + 1);
    bond.order = model::BondOrder::Single;
    bonds.push_back(std::move(bond));
  }
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  // The callback runs before the topology is checked, so its changes to atoms, bonds and groups go
  // through topology_from_rows. Coordinates and properties bypass that check and go straight to
  // molecule_from_parts, which is how conformers with too few rows get in.
  fill(atoms, bonds, topology, coordinates, properties);
  // Only the substance and stereo groups are taken from the topology block; anything else a
  // callback set on it would be dropped.
  auto checked = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                           std::move(topology.substance_groups),
                                           std::move(topology.stereo_groups));
  EXPECT_TRUE(checked.has_value());
  return ops::molecule_from_parts(std::move(*checked), std::move(coordinates),
                                  std::move(properties));
}

ops::Molecule with_atom_value(const char* key, model::PropertyValue value) {
  // The same value is stored under the same key on atom 0 and bond 0, so one molecule serves
  // checks of either view.
  return chain(2, [&](auto& atoms, auto& bonds, auto&, auto&, auto&) {
    (void)atoms[0].body.props.insert(key, value);
    (void)bonds[0].properties.insert(key, value);
  });
}

// The scripts that expect a failure raise AssertionError right after the call. The except clause
// names a different type, so a call that wrongly succeeds still ends the script with an error.
TEST(MoleculeViews, StoredCipLabelsOfEveryKind) {
  struct Case {
    const char* key;
    model::PropertyValue value;
    const char* check;
  };
  // A descriptor must be a string with a known label: "r" is read, "RS" is refused by value and an
  // integer by kind. A neighbor order may be a bracketed list in text or an integer vector; -1
  // does not fit its unsigned range, and "3,1" without brackets fails as text with a position. A
  // rank must be stored as UInt, so an Int 7 is refused although the number itself would fit.
  const Case cases[] = {
      {"_CIPCode", model::PropertyValue::string("r"),
       "assert m.atom(0).cip_descriptor() is tarvex.CipDescriptor('r')\n"
       "assert m.bond(0).cip_descriptor().value == 'r'"},
      {"_CIPCode", model::PropertyValue::string("RS"),
       "try:\n  m.atom(0).cip_descriptor()\n  raise AssertionError\n"
       "except tarvex.CipDescriptorError as e:\n"
       "  assert str(e) == 'invalid stored modern CIP descriptor RS'\n"
       "  assert e.domain == 'cip' and e.kind == 'InvalidStoredDescriptor'"},
      {"_CIPCode", model::PropertyValue::int32(1),
       "try:\n  m.bond(0).cip_descriptor()\n  raise AssertionError\n"
       "except tarvex.CipDescriptorError as e:\n"
       "  assert str(e) == 'property value has kind Int, expected String', str(e)"},
      {"_CIPNeighborOrder", model::PropertyValue::string("[3, 1, 2]"),
       "assert m.atom(0).cip_neighbor_order() == [3, 1, 2]\n"
       "assert m.bond(0).cip_neighbor_order() == [3, 1, 2]"},
      {"_CIPNeighborOrder", model::PropertyValue::int_vector({2, -1}),
       "try:\n  m.atom(0).cip_neighbor_order()\n  raise AssertionError\n"
       "except tarvex.CipDescriptorError as e:\n"
       "  assert str(e) == 'invalid stored CIP neighbor order -1: out of "
       "range integral type conversion attempted', str(e)\n"
       "  assert e.kind == 'InvalidNeighborOrder'"},
      {"_CIPNeighborOrder", model::PropertyValue::string("3,1"),
       "try:\n  m.atom(0).cip_neighbor_order()\n  raise AssertionError\n"
       "except tarvex.CipDescriptorError as e:\n  assert ' at line 1 column ' in str(e)"},
      {"_CIPRank", model::PropertyValue::uint32(7), "assert m.atom(0).cip_rank() == 7"},
      {"_CIPRank", model::PropertyValue::int32(7),
       "try:\n  m.atom(0).cip_rank()\n  raise AssertionError\n"
       "except tarvex.PropertyValueError as e:\n"
       "  assert str(e) == 'property value has kind Int, expected UInt'\n"
       "  assert e.expected() == tarvex.PropertyValueKind.UInt"},
  };
  for (const Case& c : cases) {
    // The script itself is printed on failure, since several cases share a key.
    EXPECT_EQ(run(c.check, with_atom_value(c.key, c.value)), "") << c.check;
  }
}

TEST(MoleculeViews, TemplateAttachmentsAndSdPropertyLists) {
  auto molecule = chain(3, [](auto& atoms, auto&, auto&, auto&, auto& properties) {
    // The targets are stored as 2 and then 1, so the check also shows that the entries keep their
    // stored order and are not sorted by atom. The empty label has to come back as '' and not as
    // None.
    atoms[0].body.template_attachment_order = model::TemplateAttachmentOrder{
        {model::TemplateAttachment{model::AtomId(2), "R1"},
         model::TemplateAttachment{model::AtomId(1), ""}}};
    model::SdfPropertyList list;
    list.name = model::PropertyText("charge");
    // The list has one value for each of the three atoms, and the nullopt in the middle must read
    // as None.
    list.values = {model::PropertyValue::int32(1), std::nullopt, model::PropertyValue::int32(3)};
    properties.sdf_property_lists.push_back(list);
  });
  // Each entries() call has to build a new list, so changing one result cannot affect another.
  // Adding an atom to a builder must lengthen the property list too, from 3 values to 4, or it
  // would no longer match the atoms.
  EXPECT_EQ(run("order = m.atom(0).template_attachment_order()\n"
                "entries = order.entries()\n"
                "assert [(e.target(), e.label()) for e in entries] == [(2, 'R1'), (1, '')]\n"
                "assert entries is not order.entries()\n"
                "assert m.atom(1).template_attachment_order() is None\n"
                "[l] = m.properties().sdf_property_lists()\n"
                "assert l.name() == 'charge'\n"
                "assert l.target() is tarvex.SdfPropertyListTarget.Atom\n"
                "values = l.values()\n"
                "assert values[1] is None and values[2].as_int() == 3\n"
                "b = m.to_builder(); b.add_atom(tarvex.AtomSpec(tarvex.Element.O))\n"
                "assert len(b.properties().sdf_property_lists()[0].values()) == 4\n",
                std::move(molecule)),
            "");
}

TEST(MoleculeViews, StereoGroupsGoThroughBuildersUnchanged) {
  auto molecule = chain(4, [](auto&, auto&, auto& topology, auto&, auto&) {
    // The group refers to atoms 1 and 2, the inner ones of the four-carbon chain, so it is valid
    // only where those atoms exist.
    auto group = model::new_stereo_group(model::StereoGroupKind::Or,
                                         {model::AtomId(1), model::AtomId(2)}, {});
    topology.stereo_groups.push_back(*group);
  });
  const model::StereoGroup expected = molecule.topology().stereo_groups[0];
  // The builder receives atoms, then bonds, then the group, because a group may name only atoms
  // already present: the same call on an empty builder must fail with InvalidTopology. The first
  // group gets index 0, and comparing the CXSMILES of both molecules shows that nothing changed on
  // the way.
  EXPECT_EQ(run("[g] = m.topology().stereo_groups\n"
                "b = tarvex.MoleculeBuilder.new()\n"
                "for a in m.atoms(): b.add_atom(tarvex.AtomSpec(a.element()))\n"
                "for x in m.bonds(): b.add_bond(tarvex.BondSpec(x.begin(), x.end(), x.order()))\n"
                "assert b.add_stereo_group(g) == 0\n"
                "try:\n  tarvex.MoleculeBuilder.new().add_stereo_group(g)\n  raise AssertionError\n"
                "except tarvex.OperationError as e:\n  assert e.kind == 'InvalidTopology'\n"
                "assert len(b.stereo_groups()) == 1 and len(m.to_builder().stereo_groups()) == 1\n"
                "built = b.build()\n"
                "assert built.to_cx_smiles() == m.to_cx_smiles(), built.to_cx_smiles()\n",
                std::move(molecule)),
            "");
}

TEST(MoleculeViews, TextsThatAreNotUtf8RaiseWhereTheyAreReturned) {
  auto molecule = chain(1, [](auto& atoms, auto&, auto&, auto&, auto& properties) {
    // The bytes ff and fe never occur in UTF-8, and c3 opens a two-byte sequence that is missing
    // its second byte. Between them they cover a name, a property key and a property value.
    properties.name = model::PropertyText(std::string("\xff"));
    (void)properties.props.insert(std::string("k\xfe"), model::PropertyValue::int32(1));
    (void)atoms[0].body.props.insert("note", model::PropertyValue::string(std::string("\xc3")));
  });
  // Fetching the properties lies outside the try block, so it must succeed; the error may come
  // only when a text is turned into a Python string.
  EXPECT_EQ(run("p = m.properties()\n"
                "for call in (p.name, p.props, lambda: m.atom_property(0, 'note'),\n"
                "             lambda: m.atom_property_string(0, 'note')):\n"
                "  try:\n    call()\n    raise AssertionError\n"
                "  except UnicodeDecodeError:\n    pass\n",
                std::move(molecule)),
            "");
}

// The script calls methods without arguments, so those that need some raise TypeError, which is
// tolerated like the other listed exceptions. An exception of another type ends the script and
// shows up in the result of run.
TEST(MoleculeViews, ConformersShorterThanTheAtomsNeverReadOutsideTheirRows) {
  // A builder that gained an atom after its conformers were stored builds
  // such a molecule; whatever fails must fail with an exception.
  auto molecule = chain(3, [](auto&, auto&, auto&, auto& coordinates, auto&) {
    // Three atoms get only two rows here and one row in the 2D conformer below, so a loop over
    // atoms that indexes coordinates directly would run past the end. The script later expects the
    // 2D conformer to have its single row still.
    coordinates.conformers_3d.push_back(model::Conformer3D{0, {{0, 0, 0}, {1, 0, 0}}, {}, true});
    coordinates.conformers_2d.push_back(model::Conformer2D{0, {{0, 0}}, {}});
    coordinates.source_conformer_order = std::vector<std::uint8_t>{1, 0};
  });
  // Methods that return new values run first and must leave the conformers
  // as they are; the in-place ones (which may replace them) run last.
  EXPECT_EQ(run("names = [n for n in dir(m) if not n.startswith('_') and n not in\n"
                "         ('from_smiles', 'from_orvane', 'from_parts', 'new')]\n"
                "def call_all(names):\n"
                "  for name in names:\n"
                "    try:\n      getattr(m, name)()\n"
                "    except (ValueError, TypeError, RuntimeError, NotImplementedError):\n      pass\n"
                "call_all([n for n in names if not n.endswith('_')])\n"
                "for call in (lambda: m.with_hydrogens_with_params(tarvex.AddHsParams(add_coords=True)),\n"
                "             lambda: m.to_cx_smiles_with_params(tarvex.CxSmilesWriteParams())):\n"
                "  try:\n    call()\n"
                "  except (ValueError, TypeError, RuntimeError, NotImplementedError):\n    pass\n"
                "assert len(m.to_builder().coordinates().conformers_2d[0].coordinates()) == 1\n"
                "call_all([n for n in names if n.endswith('_')])\n",
                std::move(molecule)),
            "");
}

// The error text of `object.<method>(*arguments)` run from Python, or "".
std::string call_text(PyObject* object, const char* expression) {
  // Unlike run, this works on an object that already exists, so the caller can hold a borrow on it
  // during the call.
  Ref globals = Ref::steal(PyDict_New());
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  PyDict_SetItemString(globals.get(), "tarvex", module.get());
  // The dictionary adds its own reference and drops it when globals is destroyed, so the caller's
  // ownership is unchanged.
  PyDict_SetItemString(globals.get(), "o", object);
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  Ref result = Ref::steal(PyRun_String(expression, Py_eval_input, globals.get(), globals.get()));
  if (result) return "";
  PyObject* error = PyErr_GetRaisedException();
  // The plain str is wanted here, because the callers compare it with the exact message of the
  // borrow error.
  Ref text = Ref::steal(PyObject_Str(error));
  Py_XDECREF(error);
  return PyUnicode_AsUTF8(text.get());
}

TEST(MoleculeViews, ReadsAndEditsHonourTheBorrows) {
  Ref molecule = molecule_object(with_atom_value("note", model::PropertyValue::int32(1)));
  // The with_ form belongs here too: it returns a new molecule and only reads this one, so it is
  // refused because of the writer and not because it writes.
  const char* readers[] = {"o.atoms()", "o.atom(0)", "o.bonds()", "o.bond(0)",
                           "o.atom_metadata()", "o.property('k')", "o.properties()",
                           "o.atom_property(0, 'note')", "o.atom_property_string(0, 'note')",
                           "o.bond_property_string(0, 'note')", "o.topology()", "o.to_builder()",
                           "o.with_atom_property(0, 'k', 1)"};
  {
    // The block sets how long the borrow lasts: it is released at the closing brace, before the
    // shared borrow below is taken.
    ExclusiveBorrow writer(molecule.get(), molecule_cell().description());
    ASSERT_TRUE(writer.ok());
    for (const char* reader : readers) {
      EXPECT_EQ(call_text(molecule.get(), reader), "Already mutably borrowed") << reader;
    }
  }
  {
    SharedBorrow reader(molecule.get(), molecule_cell().description());
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(call_text(molecule.get(), "o.atoms()"), "");
    // A second reader is admitted next to the first, but an in-place edit needs the molecule to
    // itself and is refused.
    EXPECT_EQ(call_text(molecule.get(), "o.set_atom_property_(0, 'k', 1)"), "Already borrowed");
  }
  // The same edit succeeds once the reader has gone, which shows that the refused attempts left no
  // borrow behind.
  EXPECT_EQ(call_text(molecule.get(), "o.set_atom_property_(0, 'k', 1)"), "");

  // The builder starts without atoms and stays so until the last line, since the earlier add_atom
  // is refused.
  Ref builder = molecule_builder_object(ops::empty_builder_state());
  {
    SharedBorrow reader(builder.get(), molecule_builder_cell().description());
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(call_text(builder.get(), "o.add_atom(tarvex.AtomSpec(tarvex.Element.C))"),
              "Already borrowed");
    // Building only reads the builder's state, so it can run beside another reader, and an empty
    // builder is enough for it to succeed.
    EXPECT_EQ(call_text(builder.get(), "o.build()"), "");
  }
  {
    ExclusiveBorrow writer(builder.get(), molecule_builder_cell().description());
    ASSERT_TRUE(writer.ok());
    // Atom 0 does not exist in this builder, yet o.degree(0) must report the borrow: the borrow is
    // taken before the index is looked at. Even repr has to respect it, because it reads the same
    // state.
    for (const char* reader : {"o.atoms()", "o.build()", "o.with_name('x')", "repr(o)",
                               "o.degree(0)", "o.coordinates()"}) {
      EXPECT_EQ(call_text(builder.get(), reader), "Already mutably borrowed") << reader;
    }
  }
  EXPECT_EQ(call_text(builder.get(), "o.add_atom(tarvex.AtomSpec(tarvex.Element.C))"), "");
}

}  // namespace
}  // namespace tarvex::py
