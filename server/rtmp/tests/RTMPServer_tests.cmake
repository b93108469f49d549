lv_add_gtest(RTMPServer_test SOURCES RTMPServer_test.cpp LIBS lv_rtmp_server)
