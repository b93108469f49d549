#pragma once
// The start notification that the engine hands to the capture-path filters: an object bound to
// one member function of its owner, invoked with one boolean. The filters hold it without a
// reference; its owner keeps it alive while they exist.
namespace quenmark::functor {

class FunctorImpl {
 public:
  virtual void operator()(bool value) = 0;

 protected:
  ~FunctorImpl() = default;
};

// Binds `function` of `object`; both outlive the functor's use.
template <class Object>
class MemberFunctor final : public FunctorImpl {
 public:
  MemberFunctor(Object* object, void (Object::*function)(bool)) : m_object(object), m_function(function) {}
  void operator()(bool value) override { (m_object->*m_function)(value); }

 private:
  Object* const m_object;
  void (Object::*const m_function)(bool);
};

}  // namespace quenmark::functor
