#pragma once
// The access-module plug-in interface: what a plug-in library receives from the encoder and what
// it must give back. A plug-in is "<program folder>/AccessModule/<module name>.so", named by
// the server in a connect rejection ("authmod=<module name>"), and exports
// LvqeCreateAccessAdaptor. See docs/access-modules.md.
#include <cstdint>

// The encoder's side, one per connection manager.
class ILvqeAccessContainer {
 public:
  virtual ~ILvqeAccessContainer() = default;
  virtual const char* GetVersion() = 0;
  virtual const char* GetDescription() = 0;
  virtual uint8_t GetHostFlag() = 0;
  // The adaptor calls it once for every connection it was handed, when it has finished with it.
  virtual void SignalDone() = 0;
};

// One connect through an adaptor. Phases: 0 before the first attempt, 1 after a rejection that
// names a module (the description holds it), 2 after success. Texts are at most 1023 bytes.
class ILvqeConnection {
 public:
  virtual int32_t GetPhase() = 0;
  virtual const char* GetUrl() = 0;
  virtual const char* GetDescription() = 0;
  // The URL of the next attempt.
  virtual void SetUrl(const char* url) = 0;
  // result 0 refuses (message says why); anything else continues.
  virtual void SetResult(int32_t result, const char* message) = 0;
  virtual const char* GetUserInfo() = 0;

 protected:
  ~ILvqeConnection() = default;
};

// The plug-in's object. The encoder calls only Authenticate and never destroys it; the first
// three slots are the plug-in's own.
class ILvqeAccessAdaptor {
 public:
  virtual void PluginSlot0() = 0;
  virtual void PluginSlot1() = 0;
  virtual void PluginSlot2() = 0;
  // Must call SetResult and, once, the container's SignalDone; may call SetUrl.
  virtual void Authenticate(ILvqeConnection* connection) = 0;

 protected:
  ~ILvqeAccessAdaptor() = default;
};

extern "C" {
// Stores the plug-in's adaptor through adaptor.
using LvqeCreateAccessAdaptorFunction = void (*)(ILvqeAccessContainer* container, ILvqeAccessAdaptor** adaptor);
}
