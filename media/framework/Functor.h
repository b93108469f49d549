#pragma once
// Bound callbacks: a call operator of a given signature, a clone and a virtual destructor. The
// packet handlers of the output channels, the multiplexer's timecode handler, the H.264 encoder's chunk
// handlers and the capture-path filters' start notification are of this kind.
namespace quenmark::functor {

template <class Signature>
class Functor;

template <class R, class... Args>
class Functor<R(Args...)> {
 public:
  virtual ~Functor() = default;
  virtual R operator()(Args... args) = 0;
  // A new handler bound to the same target; the caller owns it.
  virtual Functor* Clone() const = 0;
};

template <class Object, class Signature>
class MemFunHandler;

// Binds `function` of `object`; the object outlives the handler's use.
template <class Object, class R, class... Args>
class MemFunHandler<Object, R(Args...)> final : public Functor<R(Args...)> {
 public:
  using Member = R (Object::*)(Args...);
  MemFunHandler(Object* object, Member function) : m_object(object), m_function(function) {}
  R operator()(Args... args) override { return (m_object->*m_function)(args...); }
  Functor<R(Args...)>* Clone() const override { return new MemFunHandler(m_object, m_function); }

 private:
  Object* const m_object;
  const Member m_function;
};

}  // namespace quenmark::functor
