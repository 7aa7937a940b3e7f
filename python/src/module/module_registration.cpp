/*
 * Supplies two tables of registration rows, one holding the version() function and one holding the
 * action that installs the configuration projection. Nothing reaches a module until
 * run_registration_step walks these rows.
 */
#include "python/src/module/module_registration.hpp"

#include "python/src/module/configuration_projection.hpp"

namespace tarvex::py {
namespace {

PyObject* version(PyObject* /*module*/, PyObject* /*unused*/) {
  // Repeats the literal kVersion in module.cpp, which fills __version__, so both have to change
  // together.
  return PyUnicode_FromString("0.5.1-rc.2");
}

ModuleFunctionDef kVersionFunction = {
    "version", TARVEX_NOARGS(version),
    "version()\n--\n\nReturn the version identifier recorded by this value or implementation."};

constexpr RegistrationItem kVersionRows[] = {
    module_function(&kVersionFunction),
};

constexpr RegistrationItem kConfigurationProjectionRows[] = {
    action(&install_configuration_projection),
};

}  // namespace

RegistrationRows version_rows() { return kVersionRows; }
RegistrationRows configuration_projection_rows() { return kConfigurationProjectionRows; }

}  // namespace tarvex::py
