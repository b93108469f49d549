/*
 * Sorts engine events by category, then by name, and hands each to the owner: log text and the
 * frame rate by direct calls, graph events as posted command codes. Names are compared without
 * regard to case, and an event that matches nothing is ignored.
 */
#include "vendarocmd/CmdCoreSink.h"

#include <string>

#include "media/framework/TextFunctions.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

struct GraphEventCommand {
  const char16_t* name;
  uint32_t command;
};

// Maps an event name to the command posted for it: "Graph.Stopped.DeviceLost" posts kDeviceLost. A
// new graph event needs only a row here.
constexpr GraphEventCommand kGraphEvents[] = {
    {u"Graph.Run.Failed", CVendaroCmd::kRunFailed},
    {u"Graph.Stopped.MaxBufferReached", CVendaroCmd::kBufferLimitReached},
    {u"Graph.Stopped.WrongSampleTimestamp", CVendaroCmd::kWrongSampleTimestamp},
    {u"Graph.Stopped.H264InternalError", CVendaroCmd::kH264InternalError},
    {u"Graph.Stopped.DeviceLost", CVendaroCmd::kDeviceLost},
    {u"Graph.Stopped.Attached", CVendaroCmd::kDeviceAttached},
    {u"Graph.Stopped.InsufficientDiskSpace", CVendaroCmd::kInsufficientDiskSpace},
    {u"Graph.Stopped.NoOutput", CVendaroCmd::kNoOutput},
};

}  // namespace

void CmdCoreSink::OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1,
                          const char16_t* text2) {
  const std::u16string c = category;
  const std::u16string n = name;
  const std::u16string first = text1;
  if (StringEqualsNoCase(c, u"Log")) {
    if (StringEqualsNoCase(n, u"DisplayLog"))
      m_owner->PrintToConsole(first, true);
    else if (StringEqualsNoCase(n, u"FileLog"))
      m_owner->WriteToLogFile(first, true);
  } else if (StringEqualsNoCase(c, u"DShowEvent")) {
    if (StringEqualsNoCase(n, u"Error")) {
      // An error is only logged and posts no command. This is the one branch that uses the second
      // text.
      m_owner->Log(u"Error: " + first + u" " + text2);
      return;
    }
    // Queued, never waited for: the command thread may itself be waiting for this engine thread.
    for (const GraphEventCommand& event : kGraphEvents)
      if (StringEqualsNoCase(n, event.name)) m_owner->PostCommand(event.command);
  } else if (StringEqualsNoCase(c, u"CoreEvent")) {
    if (StringEqualsNoCase(n, u"Core.Update.Framerate")) m_owner->UpdateFrameRate(first);
  }
}
