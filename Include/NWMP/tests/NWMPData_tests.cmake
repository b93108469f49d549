# Tests of the data layer. zlib is the reference for the CRC-32 hash kinds.
find_package(ZLIB REQUIRED)
lv_add_gtest(NWMP_data_tests
  SOURCES
    NWBuffer_test.cpp
    NWCharBuffer_test.cpp
    NWCharset_test.cpp
    NWHashTable_test.cpp
    NWInputStream_test.cpp
    NWOutputStream_test.cpp
    NWPrefsDoc_test.cpp
    NWRandom_test.cpp
    NWRegKey_test.cpp
    NWStrHashMap_test.cpp
    NWTextCodec_test.cpp
    NWValue_test.cpp
    NWXmlDocument_test.cpp
  LIBS NWMP ZLIB::ZLIB
  LABELS sanitize)
target_compile_definitions(NWMP_data_tests PRIVATE
  NWMP_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
