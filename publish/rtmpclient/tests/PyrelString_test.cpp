/*
 * Checks the reference counting of TCObject and TCPtr and the text rules of PyrelString. Probe
 * counts its destructions in an int owned by the test, which can still be read once the object is
 * gone. A new object starts at count zero, so the first addRef() or TCPtr takes it to one, and the
 * release that brings it back to zero destroys it. The string cases keep a null text apart from an
 * empty one.
 */
#include "publish/rtmpclient/PyrelString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace rtmpclient {
namespace {

// Counts its destructions, to see when release destroys.
class Probe : public TCObject {
 public:
  explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
  ~Probe() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

TEST(TCObjectTest, ReleaseAtCountOneDestroysAndReturnsZero) {
  int destroyed = 0;
  auto* object = new Probe(&destroyed);
  EXPECT_EQ(object->addRef(), 1);
  EXPECT_EQ(object->addRef(), 2);
  EXPECT_EQ(object->release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(TCObjectTest, CountStaysExactUnderConcurrentUse) {
  int destroyed = 0;
  auto* object = new Probe(&destroyed);
  // This reference is held while the threads run, so their releases cannot bring the count to
  // zero.
  object->addRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([object] {
      for (int i = 0; i < 20000; ++i) {
        object->addRef();
        object->release();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(TCPtrTest, FirstPointerTakesAFreshObjectToOneAndTheLastDestroysIt) {
  int destroyed = 0;
  auto* object = new Probe(&destroyed);
  {
    TCPtr<Probe> a(object);
    {
      TCPtr<Probe> b = a;
      EXPECT_EQ(object->addRef(), 3);
      object->release();
    }
    a = a;  // self-assignment keeps the object
    a = object;
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(PyrelStringTest, SetAndAssignNullTexts) {
  PyrelString s;
  EXPECT_EQ(s.text(), nullptr);
  s.set(nullptr);
  ASSERT_NE(s.text(), nullptr);
  EXPECT_STREQ(s.text(), "");
  // The capacity counts the terminator, so an empty text has 1 and "abc" has 4, while a null text
  // has 0.
  EXPECT_EQ(s.capacity(), 1);

  s.set("abcdef", 3);
  EXPECT_STREQ(s.text(), "abc");
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(s.capacity(), 4);

  PyrelString empty;
  s = empty;
  EXPECT_EQ(s.text(), nullptr);
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.capacity(), 0);
}

TEST(PyrelStringTest, SetFromItsOwnText) {
  PyrelString s("hello world");
  // The source lies inside the string's own buffer, so set() must not give that up before copying.
  s.set(s.text() + 6);
  EXPECT_STREQ(s.text(), "world");
}

TEST(PyrelStringTest, CharAtGivesNaNOutsideTheString) {
  PyrelString s("abc");
  EXPECT_EQ(s.charAt(0), 'a');
  EXPECT_EQ(s.charAt(2), 'c');
  for (int index : {-1, 3}) {
    const double value = s.charAt(index);
    uint64_t bits;
    // A NaN is not equal to itself, so the bits are compared.
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ull) << index;
  }
  // Bytes above 0x7F come out unsigned: 233, not -23.
  EXPECT_EQ(PyrelString("\xE9").charAt(0), 0xE9);
}

TEST(PyrelStringTest, SubstringRules) {
  const struct {
    // Both ends are included and a last of -1 means the end: (1, 1) gives "b", while (0, 3)
    // reaches past "abc" and gives a null text.
    int first, last;
    const char* expected;  // null: the empty string with a null text
  } cases[] = {
      {0, -1, "abc"}, {1, 1, "b"}, {1, -1, "bc"}, {0, 2, "abc"},
      {2, 1, nullptr}, {-1, 1, nullptr}, {3, -1, nullptr}, {0, 3, nullptr},
  };
  const PyrelString s("abc");
  for (const auto& c : cases) {
    const PyrelString part = s.substring(c.first, c.last);
    if (c.expected) {
      EXPECT_STREQ(part.text(), c.expected) << c.first << "," << c.last;
    } else {
      EXPECT_EQ(part.text(), nullptr) << c.first << "," << c.last;
      EXPECT_EQ(part.length(), 0);
    }
  }
}

TEST(PyrelStringTest, StripBrackets) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"[::1]", "::1"}, {"[]", ""}, {"[x", "[x"}, {"x]", "x]"}, {"h", "h"}};
  // Brackets go only as a pair; with one missing the text stays as it is.
  for (const auto& c : cases) {
    PyrelString s(c.text);
    s.stripBrackets();
    EXPECT_STREQ(s.c_str(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace rtmpclient
