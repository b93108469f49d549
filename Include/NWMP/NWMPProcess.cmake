# Between server processes: watching another process and posting to a named window.
target_sources(NWMP PRIVATE
  NWProcessHandle.cpp
  NWWindowMessage.cpp
)
