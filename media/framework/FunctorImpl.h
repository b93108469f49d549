#pragma once
// The start notification that the engine hands to the capture-path filters: a bound callback
// (media/framework/Functor.h) invoked with one boolean. The filters hold it without a reference;
// its owner keeps it alive while they exist.
#include "media/framework/Functor.h"

namespace quenmark::functor {

using FunctorImpl = Functor<void(bool)>;

// Binds `function` of `object`; both outlive the functor's use.
template <class Object>
using MemberFunctor = MemFunHandler<Object, void(bool)>;

}  // namespace quenmark::functor
