#pragma once
// Counts the start notifications a filter sends, with the last value.
#include <atomic>

#include "media/framework/FunctorImpl.h"

namespace lvtest {

class StartCounter {
 public:
  quenmark::functor::FunctorImpl* Functor() { return &m_functor; }

  std::atomic<int> calls{0};
  std::atomic<int> lastValue{-1};

 private:
  void Started(bool value) {
    ++calls;
    lastValue = value;
  }

  quenmark::functor::MemberFunctor<StartCounter> m_functor{this, &StartCounter::Started};
};

}  // namespace lvtest
