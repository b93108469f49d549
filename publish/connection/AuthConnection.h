/*
 * Carries texts and a result between the connecting code and an adaptor during one connect. The
 * caller sets URL, phase and description; the adaptor answers through SetUrl and SetResult, and
 * the caller reads the answer back. The texts live in fixed buffers, so a returned pointer lasts
 * as long as the object, but its content changes with the next set.
 */
#pragma once
// One connect steered by an access-module adaptor: the texts it reads and sets.
#include "publish/connection/LvqeAccess.h"

namespace publish {

class AuthConnection final : public ILvqeConnection {
 public:
  static constexpr int kTextSize = 1024;

  int32_t GetPhase() override { return m_phase; }
  const char* GetUrl() override { return m_url; }
  const char* GetDescription() override { return m_description; }
  void SetUrl(const char* url) override { Copy(m_url, url); }
  void SetResult(int32_t result, const char* message) override {
    m_result = result;
    Copy(m_message, message);
  }
  const char* GetUserInfo() override { return m_userInfo; }
  virtual void SetUserInfo(const char* text) { Copy(m_userInfo, text); }

  void SetPhase(int32_t phase) { m_phase = phase; }
  void SetDescription(const char* text) { Copy(m_description, text); }
  int32_t GetResult() const { return m_result; }
  const char* GetMessage() const { return m_message; }

 private:
  // Longer texts are cut to 1023 characters.
  static void Copy(char (&to)[kTextSize], const char* text);

  char m_url[kTextSize] = {};
  char m_description[kTextSize] = {};
  // 0 counts as a refusal, so an adaptor that never calls SetResult refuses.
  int32_t m_result = 0;
  char m_message[kTextSize] = {};
  int32_t m_phase = 0;
  char m_userInfo[kTextSize] = {};
};

}  // namespace publish
