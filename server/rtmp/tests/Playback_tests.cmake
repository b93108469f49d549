lv_add_gtest(lv_rtmp_playback_tests
  SOURCES
    FLVIndex_test.cpp
    FLVPlayer_test.cpp
  LIBS lv_rtmp_live lv_rtmp_live_test_support)

lv_add_gtest(lv_rtmp_vod_tests
  SOURCES
    Playback_test.cpp
  LIBS lv_rtmp_server lv_rtmp_live_test_support
  REALTIME "PlaybackTest\\.PacingKeepsAFastReaderWithinTwelveSecondsOfRealTime")

lv_add_gtest(lv_rtmp_vod_peer_tests
  SOURCES
    PlaybackPeer_test.cpp
  LIBS lv_rtmp_server lv_rtmp_live_test_support
  LABELS peer)
