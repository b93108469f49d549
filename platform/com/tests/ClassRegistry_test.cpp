/*
 * Follows a class through registration, creation, revocation and the matching failures. The
 * fixture enters an apartment around each of its tests, while the last test uses a bare thread to
 * see creation refused. The tests share one CLSID, so a registration left behind would break the
 * test that expects an unregistered class.
 */
#include "platform/com/ClassRegistry.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestObjects.h"
#include "platform/com/Apartment.h"

namespace {

constexpr CLSID kCounterClass = GuidFromText("{6B1D63B0-2E0C-4C8B-9C59-0A6B3E1F00C1}");

class ClassRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ClassRegistry, UnregisteredClassGivesClassNotRegistered) {
  // A non-null start value shows that the failing call itself clears the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, uuidof<ICounter>(), &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ClassRegistry, RegisteredFactoryCreatesUntilRevoked) {
  CounterFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kCounterClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The factory starts with one reference for the test and gains one from the registry. It lives
  // on the stack, so it has to be revoked before the test returns.
  EXPECT_EQ(factory.references, 2u) << "the registry keeps a reference";
  {
    ComPtr<ICounter> counter;
    // Asking for two contexts succeeds although the factory was registered for only one of them.
    ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                               uuidof<ICounter>(), counter.ppv()),
              S_OK);
    EXPECT_EQ(counter->Next(), 1);
    ComPtr<IOuter> missing;
    // The class is found here, so the error comes from the missing interface and not from the
    // registry.
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, uuidof<IOuter>(), missing.ppv()),
              E_NOINTERFACE);
    // ppv() releases the counter held so far before the call is made.
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_LOCAL_SERVER, uuidof<ICounter>(), counter.ppv()),
              REGDB_E_CLASSNOTREG) << "no out-of-process servers here";
  }
  EXPECT_EQ(g_countersAlive, 0);

  // Creation works from any thread inside an apartment.
  std::thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ICounter> counter;
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC, uuidof<ICounter>(), counter.ppv()), S_OK);
    // Releases the object while the thread is still in its apartment; the destructor would run
    // only after CoUninitialize.
    counter.Reset();
    CoUninitialize();
  }).join();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.references, 1u);
  // A cookie works once; revoking it again reports that nothing is registered under it.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  ComPtr<ICounter> counter;
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, uuidof<ICounter>(), counter.ppv()),
            REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistryOutsideApartment, CreationNeedsCoInitialize) {
  std::thread([] {
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, uuidof<ICounter>(), &out),
              CO_E_NOTINITIALIZED);
    // The null output is reported even though the thread has no apartment, so that check takes
    // precedence.
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, uuidof<ICounter>(), nullptr),
              E_INVALIDARG);
  }).join();
}

}  // namespace
