# Live streaming on top of the wire layer: RTMP URLs and stream names, the live fan-out from
# publishers to subscribers, the FLV recorder and the command executor of server modules.
add_library(lv_rtmp_live STATIC
  ChunkAssembler.cpp
  ProtocolControl.cpp
  AdminAccess.cpp
  CmdExecutor.cpp
  DataFrame.cpp
  FLVFileIO.cpp
  FLVRecorder.cpp
  ImageSender.cpp
  LiveStreams.cpp
  PlayList.cpp
  RecordRoot.cpp
  Publisher.cpp
  KeptHistory.cpp
  RtmpUrl.cpp
  SharedObject.cpp
  StoppableEventObject.cpp
  StreamNameArgs.cpp
  Subscriber.cpp
)
target_link_libraries(lv_rtmp_live PUBLIC lv_rtmp)
# Net streams and the connection commands belong to the server connection.
target_sources(lv_rtmp_server PRIVATE NetConnCommands.cpp NetStream.cpp)
target_link_libraries(lv_rtmp_server PUBLIC lv_rtmp_live)
