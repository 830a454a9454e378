/*
 * Turns the exception being handled into a result code for the host and logs it, letting no new
 * exception out.
 */
#include "kernel/ExceptionBarrier.h"

#include <new>

#include "core/Log.h"

namespace brevasco {
namespace {

HRESULT Logged(HRESULT result, const char* what) noexcept {
    try {
        DebugLogA("[ERROR] Exception: %s, hr=0x%08x", what, result);
    } catch (const std::bad_alloc&) {
        // The log needs memory too; the result still reaches the host.
    }
    return result;
}

}  // namespace

HRESULT ExceptionResult() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Logged(E_OUTOFMEMORY, "out of memory");
    } catch (const std::exception& error) {
        return Logged(E_FAIL, error.what());
    } catch (HRESULT result) {
        // A thrown success code such as S_OK becomes E_FAIL, so that an exception never looks like
        // success.
        return Logged(FAILED(result) ? result : E_FAIL, "failure code");
    } catch (...) {
        return Logged(E_FAIL, "unknown");
    }
}

}  // namespace brevasco
