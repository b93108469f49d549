/*
 * Tests reference counting and identity for objects created alone and inside an outer object. An
 * aggregated object has two faces: its ordinary interfaces pass QueryInterface and counting to the
 * outer, while its inner unknown answers for itself. The live-object counter shows whether each
 * path destroys what it created.
 */
#include "platform/com/ComObjectBase.h"

#include <gtest/gtest.h>

#include "TestObjects.h"

namespace {

TEST(ComObjectBase, CreationHandsTheOnlyReferenceToTheCaller) {
  ComPtr<ICounter> counter;
  ASSERT_EQ(CreateAggregatable<Counter>(nullptr, uuidof<ICounter>(), counter.ppv()), S_OK);
  EXPECT_EQ(g_countersAlive, 1);
  EXPECT_EQ(counter->Next(), 1);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(counter->QueryInterface(IID_IUnknown, unknown.ppv()), S_OK);
  // counter and unknown hold one reference each, so this makes three and the Release below goes
  // back to two.
  EXPECT_EQ(counter->AddRef(), 3u);
  EXPECT_EQ(counter->Release(), 2u);
  unknown.Reset();
  counter.Reset();
  EXPECT_EQ(g_countersAlive, 0);
}

TEST(ComObjectBase, CreationAskingForAMissingInterfaceLeavesNoObject) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateAggregatable<Counter>(nullptr, uuidof<IOuter>(), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The object was built before the query failed, so creation must also destroy it.
  EXPECT_EQ(g_countersAlive, 0);
  EXPECT_EQ(CreateAggregatable<Counter>(nullptr, uuidof<ICounter>(), nullptr), E_POINTER);
}

TEST(ComObjectBase, AggregatedCreationMayOnlyAskForIUnknown) {
  Outer host(nullptr);
  host.AddRef();  // keeps the stack object alive across the test
  void* out = reinterpret_cast<void*>(1);
  // An outer must receive the inner's own unknown; any other interface would delegate straight
  // back to the outer.
  EXPECT_EQ(CreateAggregatable<Counter>(host.GetOwner(), uuidof<ICounter>(), &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(g_countersAlive, 1) << "only the host's own inner counter";
}

TEST(ComObjectBase, AggregatedObjectIsCountedAndQueriedThroughItsOuter) {
  ComPtr<IOuter> outer;
  // Creating an Outer also creates its inner Counter, hence one live counter before anyone asks
  // for it.
  ASSERT_EQ(CreateAggregatable<Outer>(nullptr, uuidof<IOuter>(), outer.ppv()), S_OK);
  ASSERT_EQ(g_countersAlive, 1);

  // The inner's interface answers with the outer's identity and count.
  ComPtr<ICounter> counter;
  // p() gives the emptied slot, and its address selects the typed QueryInterface, which takes the
  // IID from ICounter.
  ASSERT_EQ(outer->QueryInterface(&counter.p()), S_OK);
  EXPECT_EQ(counter->Next(), 1);
  ComPtr<IOuter> back;
  EXPECT_EQ(counter->QueryInterface(&back.p()), S_OK) << "QueryInterface on the inner's interface reaches the outer";
  EXPECT_EQ(back.get(), outer.get());
  ComPtr<IUnknown> identityA, identityB;
  outer->QueryInterface(IID_IUnknown, identityA.ppv());
  counter->QueryInterface(IID_IUnknown, identityB.ppv());
  // COM compares identity through IUnknown pointers only; other interface pointers of one object
  // may differ.
  EXPECT_EQ(identityA.get(), identityB.get()) << "one COM identity";

  const ULONG outerCount = outer->AddRef();
  // If the outer's count became 5, this call must return 6, since both pointers change the same
  // count.
  EXPECT_EQ(counter->AddRef(), outerCount + 1) << "the inner's interface counts on the outer";
  counter->Release();
  outer->Release();

  // Releasing every outer reference destroys the aggregate, inner object included.
  back.Reset();
  identityA.Reset();
  identityB.Reset();
  counter.Reset();
  outer.Reset();
  EXPECT_EQ(g_countersAlive, 0);
}

TEST(ComObjectBase, InnerUnknownDoesNotDelegate) {
  Outer host(nullptr);
  host.AddRef();
  IUnknown* inner = host.InnerCounter();
  ComPtr<IOuter> viaInner;
  // The same query through ICounter succeeds in the test above, because that interface delegates.
  EXPECT_EQ(inner->QueryInterface(&viaInner.p()), E_NOINTERFACE) << "the inner unknown answers only its own";
  EXPECT_EQ(inner->QueryInterface(uuidof<ICounter>(), nullptr), E_POINTER);
}

}  // namespace
