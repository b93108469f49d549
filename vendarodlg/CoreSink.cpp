/*
 * Passes engine events on to the dialog. Log texts go to it at once, on the calling thread. Other
 * events are looked up in a table and posted as a numbered message with both texts; events without
 * a matching row are dropped.
 */
#include "vendarodlg/CoreSink.h"

#include <string>

#include "media/framework/TextFunctions.h"
#include "platform/ui/UiThread.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
struct EventRow {
  const char16_t* category;
  const char16_t* name;  // null: any name
  UINT message;          // 0: nothing
};

// The first matching row applies; "DisplayLog" and "FileLog" are handled before the table.
constexpr EventRow kEventRows[] = {
    {u"DShowEvent", u"Error", WM_ENGINE_ERROR},
    {u"DShowEvent", u"Graph.Run.Success", WM_ENGINE_RUN_SUCCESS},
    {u"DShowEvent", u"Graph.Run.Failed", WM_ENGINE_RUN_FAILED},
    {u"DShowEvent", u"Graph.Stop.Success", 0},
    {u"DShowEvent", u"Graph.Stop.Failed", 0},
    {u"DShowEvent", u"Graph.Stopped.MaxBufferReached", WM_ENGINE_MAX_BUFFER},
    {u"DShowEvent", u"Graph.Stopped.WrongSampleTimestamp", WM_ENGINE_WRONG_TIMESTAMP},
    {u"DShowEvent", u"Graph.Stopped.H264InternalError", WM_ENGINE_H264_ERROR},
    {u"DShowEvent", u"Graph.Stopped.DeviceLost", WM_ENGINE_DEVICE_LOST},
    {u"DShowEvent", u"Graph.Stopped.Attached", WM_ENGINE_DEVICE_ATTACHED},
    {u"DShowEvent", u"Graph.Stopped.InsufficientDiskSpace", WM_ENGINE_DISK_SPACE},
    {u"DShowEvent", u"Graph.Stopped.NoOutput", WM_ENGINE_NO_OUTPUT},
    {u"CoreEvent", u"Core.Update.Framerate", WM_ENGINE_FRAME_RATE},
    {u"ConnectionEvents", nullptr, WM_ENGINE_CONNECTION},
};
}  // namespace

void CoreSink::OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1, const char16_t* text2) {
  // Category and name must not be null, since a string cannot be built from a null pointer.
  const std::u16string categoryText = category;
  const std::u16string nameText = name;
  if (StringEqualsNoCase(categoryText, u"Log")) {
    if (StringEqualsNoCase(nameText, u"DisplayLog")) {
      m_dialog->AddToLogView(text1, true);
    } else if (StringEqualsNoCase(nameText, u"FileLog")) {
      m_dialog->WriteLogFile(text1, true);
    }
    // Ends every Log event here, including one whose name is neither of the two.
    return;
  }
  for (const EventRow& row : kEventRows) {
    if (!StringEqualsNoCase(categoryText, row.category)) continue;
    if (row.name != nullptr && !StringEqualsNoCase(nameText, row.name)) continue;
    // A row with 0 names an event that is known and deliberately ignored.
    if (row.message == 0) return;
    CVendaroDlg* dialog = m_dialog;
    const UINT message = row.message;
    // The call runs later, so it carries its own copies of both texts. It captures the dialog
    // pointer instead of this, so it does not need the sink by then.
    PostCall(dialog, [dialog, message, first = std::u16string(text1), second = std::u16string(text2)] {
      dialog->OnEngineMessage(static_cast<int>(message), first, second);
    });
    return;
  }
}
