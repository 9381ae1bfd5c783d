# The data dictionary of keldata, included from keldata/CMakeLists.txt.
# keldict_table.cc is generated at build time from the committed data/dicom.dic
# (itself written once by tools/gen_dictionary_data.py).
keldata_generated_table(${CMAKE_CURRENT_LIST_DIR}/../tools/gen_dictionary_table.py
  ${CMAKE_CURRENT_LIST_DIR}/data/dicom.dic ${CMAKE_CURRENT_BINARY_DIR}/keldict_table.cc
  "Generating the keldata dictionary table")
list(APPEND KELDATA_DICT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/libsrc/keldict.cc
  ${CMAKE_CURRENT_LIST_DIR}/libsrc/kelvr.cc
  ${CMAKE_CURRENT_BINARY_DIR}/keldict_table.cc)
