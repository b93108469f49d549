lv_add_gtest(NWMPProcess_test
  SOURCES
    NWProcessHandle_test.cpp
    NWWindowMessage_test.cpp
  LIBS NWMP)
