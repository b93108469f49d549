lv_add_gtest(lv_rtmp_live_tests
  SOURCES
    LiveFanout_test.cpp
    RtmpUrl_test.cpp
  LIBS lv_rtmp_live)
