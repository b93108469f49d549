/*
 * Holds the status code texts in one fixed array and finds a text's position in it by a linear
 * search. A code's index is simply its place in the list, so CodeAt and IndexOf undo each other
 * for the codes listed.
 */
#include "StatusCodeTable.h"

#include <cstring>

namespace RTMP {

// Inserting or reordering entries shifts the indexes of those behind: "NetStream.Play.Start" is 0,
// "SharedObject.NoWriteAccess" is 47 and the last, "NetConnection.Call.Success", is 67. Keep
// kCount equal to the number of texts: more would not compile, and fewer would leave null pointers
// at the end, which IndexOf would hand to strcmp.
const char* const StatusCodeTable::kCodes[kCount] = {
    "NetStream.Play.Start", "NetStream.Play.Stop", "NetStream.Play.Reset", "NetStream.Play.PublishNotify",
    "NetStream.Play.UnpublishNotify", "NetStream.Play.Switch", "NetStream.Play.Complete",
    "NetStream.Play.TransitionComplete", "NetStream.Publish.Start", "NetStream.Publish.Idle",
    "NetStream.Unpublish.Success", "NetStream.Seek.Notify", "NetStream.Record.Start", "NetStream.Record.Stop",
    "NetStream.Pause.Notify", "NetStream.Unpause.Notify", "SharedObject.Flush.Success", "NetStream.Buffer.Empty",
    "NetStream.Buffer.Full", "NetStream.Buffer.Flush", "NetStream.Connect.Success", "NetStream.Connect.Closed",
    "NetConnection.Connect.Failed", "NetConnection.Connect.Rejected", "NetConnection.Connect.AppShutdown",
    "NetConnection.Connect.InvalidApp", "NetConnection.Call.BadVersion", "NetConnection.Call.Failed",
    "NetConnection.Call.Prohibited", "NetStream.CreateStream.Failed", "NetStream.Play.Failed",
    "NetStream.Play.StreamNotFound", "NetStream.Play.InsufficientBW", "NetStream.Play.FileStructureInvalid",
    "NetStream.Play.NoSupportedTrackFound", "NetStream.Publish.BadName", "NetStream.Seek.Failed",
    "NetStream.Seek.InvalidTime", "NetStream.Record.NoAccess", "NetStream.Record.Failed", "NetStream.Pause.Failed",
    "NetStream.Connect.Failed", "NetStream.Connect.Rejected", "SharedObject.Flush.Failed",
    "SharedObject.BadPersistence", "SharedObject.UriMismatch", "SharedObject.NoReadAccess",
    "SharedObject.NoWriteAccess", "SharedObject.ObjectCreationFailed", "NetConnection.Connect.Success",
    "NetConnection.Connect.Closed", "NetStream.CreateStream.Success", "NetStream.ReleaseStream.Success",
    "NetGroup.Connect.Failed", "NetGroup.Connect.Rejected", "NetGroup.Connect.Success",
    "NetGroup.LocalCoverage.Notify", "NetGroup.MulticastStream.PublishNotify",
    "NetGroup.MulticastStream.UnpublishNotify", "NetGroup.Neighbor.Connect", "NetGroup.Neighbor.Disconnect",
    "NetGroup.Posting.Notify", "NetGroup.Replication.Fetch.Failed", "NetGroup.Replication.Fetch.Result",
    "NetGroup.Replication.Fetch.SendNotify", "NetGroup.Replication.Request", "NetGroup.SendTo.Notify",
    "NetConnection.Call.Success"};

// The whole text must match, case included: "NetStream.Play.Stop" gives 1, but "NetStream.Play"
// gives -1. The code must not be null.
int StatusCodeTable::IndexOf(const char* code)
{
    for (uint32_t i = 0; i < kCount; ++i) {
        if (std::strcmp(code, kCodes[i]) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace RTMP
