#pragma once
// Module variables and hooks a test case changes go back to what they were
// when the case ends, however it ends: a failed ASSERT returns from the body
// early, and the cases of one program share one process under
// --gtest_shuffle, so a value put back only at the end of the body would
// reach the next case.

#include <type_traits>
#include <utility>

template <class T>
class Restore {
 public:
  explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
  // Sets the variable for the case; the old value comes back at the end.
  Restore(T& variable, std::type_identity_t<T> value) : variable_(variable), saved_(variable) {
    variable_ = std::move(value);
  }
  ~Restore() { variable_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

  const T& Saved() const { return saved_; }

 private:
  T& variable_;
  T saved_;
};

// Runs a clean-up (closing what the case opened) when the case ends, however
// it ends. Guards end in the reverse order of their making.
template <class F>
class AtExit {
 public:
  explicit AtExit(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~AtExit() { cleanUp_(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  F cleanUp_;
};
