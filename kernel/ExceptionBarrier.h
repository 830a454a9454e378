#pragma once

#include <brevasco/Result.h>

namespace brevasco {

// No exception leaves the library. A method that the host calls is written as a function-try-block:
//
//     HRESULT CBrevasco::Foo() try { ... } catch (...) { return ExceptionResult(); }
//     bool CBrevasco::Bar() try { ... } catch (...) { return AfterException(false); }
//     void CBrevasco::Baz() try { ... } catch (...) { LogException(); }
//
// All three functions may be called only from a handler.

/// Logs the exception. Gives E_OUTOFMEMORY for std::bad_alloc, a thrown failure code itself, and otherwise E_FAIL.
HRESULT ExceptionResult() noexcept;

inline void LogException() noexcept {
    ExceptionResult();
}

template <class Result>
Result AfterException(Result failure) noexcept {
    LogException();
    return failure;
}

}  // namespace brevasco
