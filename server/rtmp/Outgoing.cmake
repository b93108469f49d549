# Outgoing RTMP: the process's connector and the connections, client streams and players it
# makes, and the edge pulls that republish a source's live streams here.
add_library(lv_rtmp_out STATIC
  Connector.cpp
  LiveRouter.cpp
  LiveRouterList.cpp
  NetConnOut.cpp
  NetConnOutMgr.cpp
  NetPlayer.cpp
  NetStreamOut.cpp
)
target_link_libraries(lv_rtmp_out PUBLIC lv_rtmp_live lv_serverconn)
