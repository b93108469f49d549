#pragma once
// What the window and the console receive from the engine. Texts are valid only during the call
// and never null; most events come on the engine thread, so a sink must return promptly and must
// not send engine commands from inside OnEvent.
namespace VDCore {

class IVendaroCoreSink {
 public:
  virtual ~IVendaroCoreSink() = default;
  virtual void OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1,
                       const char16_t* text2) = 0;
};

}  // namespace VDCore
