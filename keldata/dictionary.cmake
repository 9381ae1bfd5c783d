# The data dictionary of keldata, included from keldata/CMakeLists.txt.
# keldict_table.cc is generated at build time from the committed data/dicom.dic
# (itself written once by tools/gen_dictionary_data.py).
set(KELDATA_DICT_DATA ${CMAKE_CURRENT_LIST_DIR}/data/dicom.dic)
set(KELDATA_DICT_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tools/gen_dictionary_table.py)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/keldict_table.cc
  COMMAND ${Python3_EXECUTABLE} ${KELDATA_DICT_TABLE_SCRIPT}
          ${KELDATA_DICT_DATA} ${CMAKE_CURRENT_BINARY_DIR}/keldict_table.cc
  DEPENDS ${KELDATA_DICT_DATA} ${KELDATA_DICT_TABLE_SCRIPT}
  COMMENT "Generating the keldata dictionary table"
  VERBATIM)
list(APPEND KELDATA_DICT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/libsrc/keldict.cc
  ${CMAKE_CURRENT_LIST_DIR}/libsrc/kelvr.cc
  ${CMAKE_CURRENT_BINARY_DIR}/keldict_table.cc)
