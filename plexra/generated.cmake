# The sequence, item layout and object classes generated from the schema tables
# (tools/gen_plexra.py, the package tools/plexragen).
#
# The set of generated files is known at configure time: the generator lists it, and CMake
# configures again when a schema file, the generator, keldata's dictionary or VR table, or a
# hand-written public header is added or changed. At build time the generator runs again whenever
# one of them changes, and removes what it no longer makes.
#
# Sets PLEXRA_GENERATED_SOURCES (the generated library sources), PLEXRA_GENERATED_HEADERS (the
# generated public headers, installed file by file), PLEXRA_GENERATED_INCLUDE_DIR (their root)
# and PLEXRA_GENERATED_TEST_SOURCES (the table-driven sequence test, one source per schema file).
# The generated tables for the tests live in a directory of their own, which is put on the include
# path of the targets of this directory.

set(_plexra_gen ${PROJECT_SOURCE_DIR}/tools/gen_plexra.py)
set(_plexra_out ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(GLOB _plexra_gen_package CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/plexragen/*.py)
file(GLOB _plexra_schema CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/schema/*.schema)
file(GLOB _plexra_handwritten CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/plexra/*.h)
set(_plexra_dictionary ${PROJECT_SOURCE_DIR}/keldata/data/dicom.dic ${PROJECT_SOURCE_DIR}/keldata/data/vr.table)
set(_plexra_inputs ${_plexra_gen} ${_plexra_gen_package} ${_plexra_schema} ${_plexra_dictionary})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_plexra_inputs})

set(_plexra_args
  --schema-dir ${CMAKE_CURRENT_SOURCE_DIR}/schema
  --include-dir ${CMAKE_CURRENT_SOURCE_DIR}/include/plexra
  --out-dir ${_plexra_out}
  --source-root ${PROJECT_SOURCE_DIR}
  --dictionary ${PROJECT_SOURCE_DIR}/keldata/data/dicom.dic
  --vr-table ${PROJECT_SOURCE_DIR}/keldata/data/vr.table)

execute_process(
  COMMAND ${Python3_EXECUTABLE} ${_plexra_gen} ${_plexra_args} --list-outputs
  OUTPUT_VARIABLE _plexra_outputs
  ERROR_VARIABLE _plexra_errors
  RESULT_VARIABLE _plexra_result)
if(NOT _plexra_result EQUAL 0)
  message(FATAL_ERROR "plexra schema tables:\n${_plexra_errors}")
endif()
string(REPLACE "\n" ";" _plexra_outputs "${_plexra_outputs}")
list(FILTER _plexra_outputs EXCLUDE REGEX "^$")

add_custom_command(
  OUTPUT ${_plexra_outputs}
  COMMAND ${Python3_EXECUTABLE} ${_plexra_gen} ${_plexra_args}
  DEPENDS ${_plexra_inputs} ${_plexra_handwritten}
  COMMENT "Generating the plexra sequence and object classes from the schema tables"
  VERBATIM)

set(PLEXRA_GENERATED_SOURCES ${_plexra_outputs})
list(FILTER PLEXRA_GENERATED_SOURCES INCLUDE REGEX "^${_plexra_out}/src/.*\\.cc$")
set(PLEXRA_GENERATED_HEADERS ${_plexra_outputs})
list(FILTER PLEXRA_GENERATED_HEADERS INCLUDE REGEX "^${_plexra_out}/include/plexra/.*\\.h$")
set(PLEXRA_GENERATED_TEST_SOURCES ${_plexra_outputs})
list(FILTER PLEXRA_GENERATED_TEST_SOURCES INCLUDE REGEX "^${_plexra_out}/testsupport/.*\\.cc$")
set(PLEXRA_GENERATED_INCLUDE_DIR ${_plexra_out}/include)
include_directories(${_plexra_out}/testsupport)

if(KORVID_BUILD_TESTS)
  # The generator's own checks: every malformed table it must refuse, with file and line.
  add_test(NAME plexra_generator_rejects_malformed_tables
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_generator.py ${_plexra_gen})
endif()
