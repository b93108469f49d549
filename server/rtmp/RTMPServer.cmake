# The RTMP server: the connection manager, the server connections and the server object that the
# core server program derives from.
add_library(lv_rtmp_server STATIC
  NetConn.cpp
  NetConnMgr.cpp
  RTMPServer.cpp
)
target_link_libraries(lv_rtmp_server PUBLIC lv_rtmp lv_serverconn)
