#pragma once
// The usage-tracking library's entry points (8-bit, zero-terminated texts). Our stand-in is
// local only: it keeps the opt-in answer in a per-user file, sends nothing, and writes every call
// with its arguments to the file named by TRACKORA_CALL_FILE when that is set.
extern "C" {

void UTInitialize(const char* product, int flag, const char* programFolder);
// -1 undecided, 0 declined, 1 taking part.
int UTGetOptIn();
void UTSetOptIn(int optIn);
// Stores a non-zero handle through handle when a session opens, which it does only while the
// opt-in answer is 1; otherwise leaves it as it is.
void UTStartSession(int* handle, const char* product, const char* name, const char* version, const char* build,
                    const char* language);
// Stores the new group's id through groupId (left as it is without a session).
void UTNewDataGroup(int handle, const char* event, const char* group, const char* subGroup, int* groupId,
                    int reserved1, int reserved2);
void UTAddToGroup(int handle, int groupId, const char* key, const char* value);
void UTLogEvent(int handle, const char* category, const char* name, const char* value, int reserved1,
                int reserved2);
// Ends the session; the handle reads 0 afterwards.
void UTCloseSession(int* handle);
}
