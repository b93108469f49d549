// Prints what the configuration file readers find. The tests copy it into a program folder of
// their own, because the readers look for "conf/config.xml" beside the running program. With the
// argument "log" it also opens a debug log, which reads its part of the same file; with "support" it
// prints the crash report's support address instead.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/framework/DebugLog.h"
#include "media/framework/ProgramConfigFile.h"
#include "platform/win32/WideString.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "support") == 0) {
    std::u16string address = u"unchanged";
    const bool found = ReadSupportAddress(address);
    std::printf("support %d %s\n", found, Utf16ToUtf8(address).c_str());
    return 0;
  }
  double seconds = -1;
  const bool filler = ReadFillerDuration(seconds);
  std::printf("filler %d %g\n", filler, seconds);

  unsigned count = 77;
  const bool streams = ReadMaxStreamsSetting(count);
  std::printf("maxstreams %d %u\n", streams, count);

  bool syncOn = true, hasReference = false;
  int month = -1, year = -1;
  const bool sync = ReadStreamSyncSettings(syncOn, hasReference, month, year);
  std::printf("sync %d %d %d %d %d\n", sync, syncOn, hasReference, month, year);

  bool bufferOn = true;
  int size = -1, length = -1;
  const bool buffer = ReadRtmpBufferSettings(bufferOn, size, length);
  std::printf("rtmp %d %d %d %d\n", buffer, bufferOn, size, length);

  std::vector<std::u16string> prefixes{u"stale"};
  LoadAllowedStreamPrefixes(prefixes);
  std::string joined;
  for (const auto& prefix : prefixes) {
    if (!joined.empty()) joined += ',';
    joined += Utf16ToUtf8(prefix);
  }
  std::printf("prefixes %s\n", joined.c_str());

  if (argc > 1 && std::strcmp(argv[1], "log") == 0) {
    ryxcommon::DebugLog log;
    std::printf("log %d\n", log.Open("probe.txt", u"Probe", false) ? 1 : 0);
  }
  return 0;
}
