#pragma once
// The status codes IRD endpoints put into their replies, and the comparison that every token or
// secret carried by a command goes through.
#include <string>

namespace IRD {

constexpr const char* kConnectSuccess = "IRDConnection.Connect.Success";
constexpr const char* kConnectSelf = "IRDConnection.Connect.Self";
constexpr const char* kConnectWrongToken = "IRDConnection.Connect.WrongToken";
constexpr const char* kConnectFailed = "IRDConnection.Connect.Failed";
constexpr const char* kConnectRejected = "IRDConnection.Connect.Rejected";
constexpr const char* kConnectClosed = "IRDConnection.Connect.Closed";
constexpr const char* kConnectInvalidApp = "IRDConnection.Connect.InvalidApp";
constexpr const char* kConnectAppShutdown = "IRDConnection.Connect.AppShutdown";
constexpr const char* kCallFailed = "IRDConnection.Call.Failed";
constexpr const char* kCallBadVersion = "IRDConnection.Call.BadVersion";

// Byte-for-byte equality in a time that depends only on the lengths.
bool SecretEquals(const std::string& offered, const std::string& expected);

} // namespace IRD
