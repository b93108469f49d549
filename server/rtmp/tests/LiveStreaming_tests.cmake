add_library(lv_rtmp_live_test_support STATIC support/PeerTools.cpp)
target_include_directories(lv_rtmp_live_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support
  ${PROJECT_SOURCE_DIR}/Include/NWMP/tests)
target_link_libraries(lv_rtmp_live_test_support PUBLIC lv_rtmp_test_support NWMP)

lv_add_gtest(lv_rtmp_live_tests
  SOURCES
    KeptHistory_test.cpp
    LiveFanout_test.cpp
    ProtocolControl_test.cpp
    RtmpUrl_test.cpp
  LIBS lv_rtmp_live lv_rtmp_test_support)

lv_add_gtest(lv_rtmp_recorder_tests
  SOURCES
    FLVRecorder_test.cpp
  LIBS lv_rtmp_live lv_rtmp_live_test_support
  LABELS peer)

lv_add_gtest(lv_rtmp_command_tests
  SOURCES
    LiveDelivery_test.cpp
    AdminAccess_test.cpp
    NetConnCommands_test.cpp
    ImageSender_test.cpp
    SharedObject_test.cpp
    NetStream_test.cpp
  LIBS lv_rtmp_server lv_rtmp_live_test_support)

lv_add_gtest(lv_rtmp_live_peer_tests
  SOURCES
    LivePeer_test.cpp
  LIBS lv_rtmp_server lv_rtmp_live_test_support
  LABELS peer
  REALTIME "LivePeerTest\\.PlayersAnswerPingsAndOutliveTheIdleTimeout")

lv_add_gtest(lv_rtmp_out_peer_tests
  SOURCES
    NetPlayer_test.cpp
  LIBS lv_rtmp_out lv_rtmp_live_test_support
  LABELS peer)
