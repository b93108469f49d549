lv_add_gtest(RTMPServer_test SOURCES RTMPServer_test.cpp LIBS lv_rtmp_server)
lv_add_gtest(RTMPServerPeer_test SOURCES RTMPServerPeer_test.cpp LIBS lv_rtmp_server lv_rtmp_test_support
  LABELS peer)
