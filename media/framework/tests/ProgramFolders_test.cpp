#include "media/framework/ProgramFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "media/framework/DeviceFunctions.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

class ProgramFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  lvtest::TestFolder folder;
  const fs::path root = folder.Path();
};

TEST_F(ProgramFoldersTest, FoldersAreMadeOnlyWhenAsked) {
  const fs::path folder = root / "config" / "Quenmark" / "Lumivex 3.1";
  std::u16string path;
  GetAppDataFolder(path, false);
  EXPECT_EQ(Utf16ToUtf8(path), folder.string());
  GetStartupProfilePath(path, false);
  EXPECT_EQ(Utf16ToUtf8(path), (folder / "startup.xml").string());
  EXPECT_FALSE(fs::exists(root / "config" / "Quenmark"));

  GetStartupProfilePath(path, true);
  EXPECT_EQ(Utf16ToUtf8(path), (folder / "startup.xml").string());
  EXPECT_TRUE(fs::is_directory(folder));
  GetAppDataFolder(path, true);
  EXPECT_EQ(Utf16ToUtf8(path), folder.string()) << "existing folders are no error";
}

TEST_F(ProgramFoldersTest, HomeStandsInForAMissingConfigHome) {
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", (root / "home").c_str(), 1);
  std::u16string path;
  GetAppDataFolder(path, false);
  EXPECT_EQ(Utf16ToUtf8(path), (root / "home" / ".config" / "Quenmark" / "Lumivex 3.1").string());
}

TEST_F(ProgramFoldersTest, NoFolderWithoutHomeOrConfigHome) {
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  std::u16string path = u"stale";
  GetAppDataFolder(path, true);
  EXPECT_EQ(path, u"");
  path = u"stale";
  GetStartupProfilePath(path, true);
  EXPECT_EQ(path, u"");
}

TEST(GetConfigFilePath, ConfBesideTheProgram) {
  std::u16string path;
  GetConfigFilePath(path);
  EXPECT_EQ(Utf16ToUtf8(path), (fs::canonical("/proc/self/exe").parent_path() / "conf" / "config.xml").string());
}

// Makes recording sinks under whatever class id it is registered for.
class SinkFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return lvtest::RecordingSink::CreateInstance(&objects, outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  LONG objects = 0;
};

TEST(ProbeAacEncoder, AnswersWhatTheDeviceFunctionsAnswer) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(ProbeAacEncoder(), 0);
  struct Case {
    const char* clsid;
    int kind;
  } cases[] = {{"{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7}", 2}, {"{3584BA08-5B83-4E6A-BC91-4586972AE239}", 1}};
  for (const auto& c : cases) {
    SinkFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(GuidFromText(c.clsid), &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(ProbeAacEncoder(), c.kind) << c.clsid;
    EXPECT_EQ(ProbeAacEncoder(), GetAacEncoderKind());
    EXPECT_EQ(factory.objects, 0) << "the probe's filter is released at once";
    CoRevokeClassObject(cookie);
  }
  CoUninitialize();
}

}  // namespace
