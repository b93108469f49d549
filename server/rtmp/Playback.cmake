# Recorded playback: FLV index files, the index cache and the FLV player, and the file side of
# the net streams.
target_sources(lv_rtmp_live PRIVATE
  AvcPictureSize.cpp
  FLVIndex.cpp
  FLVIndexCache.cpp
  FLVIndexHeader.cpp
  FLVPlayer.cpp
  FLVScanner.cpp
  FLVTag.cpp
  MediaFileLocks.cpp
)
target_sources(lv_rtmp_server PRIVATE NetStreamFile.cpp)
