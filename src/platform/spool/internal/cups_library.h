// The CUPS library, loaded when the first request needs it. Commands that
// never talk to the spooler (the built-in printer, the settings, the forms)
// do not pay for loading it and the score of libraries it brings along
// (TLS, Kerberos, Avahi): that is a third of a short command's start.
//
// Each function of the library that the client calls has a stand-in of the
// same name here, called as api::name(...). When the library cannot be
// loaded, the stand-ins answer as the library does when the scheduler is
// out of reach (no connection, no answer, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE),
// and LoadError() says why.
#pragma once
#include <cups/cups.h>

#include <atomic>
#include <type_traits>

namespace spool::cups::api {

// The address of one of the library's functions; nullptr when the library
// or the function is missing.
void* Symbol(const char* name);
// Why the library could not be loaded ("" when it was).
const char* LoadError();

template <typename Signature>
class Function;

template <typename R, typename... Args>
class Function<R(Args...)> {
  using Fallback = std::conditional_t<std::is_void_v<R>, int, R>;

 public:
  constexpr Function(const char* name, Fallback fallback) : name_(name), fallback_(fallback) {}

  R operator()(Args... args) const {
    void* address = address_.load(std::memory_order_acquire);
    if (!address) {
      address = Symbol(name_);
      address_.store(address, std::memory_order_release);
    }
    if (!address) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return fallback_;
    }
    return reinterpret_cast<R (*)(Args...)>(address)(args...);
  }

 private:
  const char* name_;
  Fallback fallback_;
  mutable std::atomic<void*> address_{nullptr};
};

#define RV_CUPS_FUNCTION(name, fallback) inline const Function<decltype(::name)> name{#name, fallback};

RV_CUPS_FUNCTION(cupsCancelJob2, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
RV_CUPS_FUNCTION(cupsDoRequest, nullptr)
RV_CUPS_FUNCTION(cupsEncryption, HTTP_ENCRYPTION_IF_REQUESTED)
RV_CUPS_FUNCTION(cupsGetResponse, nullptr)
RV_CUPS_FUNCTION(cupsLastError, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
RV_CUPS_FUNCTION(cupsLastErrorString, nullptr)
RV_CUPS_FUNCTION(cupsSendRequest, HTTP_STATUS_ERROR)
RV_CUPS_FUNCTION(cupsServer, "localhost")
RV_CUPS_FUNCTION(cupsUser, "")
RV_CUPS_FUNCTION(cupsWriteRequestData, HTTP_STATUS_ERROR)
RV_CUPS_FUNCTION(httpAssembleURI, HTTP_URI_STATUS_BAD_ARGUMENTS)
RV_CUPS_FUNCTION(httpClose, 0)
RV_CUPS_FUNCTION(httpConnect2, nullptr)
RV_CUPS_FUNCTION(httpSeparateURI, HTTP_URI_STATUS_BAD_ARGUMENTS)
RV_CUPS_FUNCTION(httpSetTimeout, 0)
RV_CUPS_FUNCTION(ippAddBoolean, nullptr)
RV_CUPS_FUNCTION(ippAddInteger, nullptr)
RV_CUPS_FUNCTION(ippAddString, nullptr)
RV_CUPS_FUNCTION(ippAddStrings, nullptr)
RV_CUPS_FUNCTION(ippDelete, 0)
RV_CUPS_FUNCTION(ippErrorString, "")
RV_CUPS_FUNCTION(ippFindAttribute, nullptr)
RV_CUPS_FUNCTION(ippFirstAttribute, nullptr)
RV_CUPS_FUNCTION(ippGetBoolean, 0)
RV_CUPS_FUNCTION(ippGetCount, 0)
RV_CUPS_FUNCTION(ippGetGroupTag, IPP_TAG_ZERO)
RV_CUPS_FUNCTION(ippGetInteger, 0)
RV_CUPS_FUNCTION(ippGetName, nullptr)
RV_CUPS_FUNCTION(ippGetStatusCode, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
RV_CUPS_FUNCTION(ippGetString, nullptr)
RV_CUPS_FUNCTION(ippNewRequest, nullptr)
RV_CUPS_FUNCTION(ippNextAttribute, nullptr)
RV_CUPS_FUNCTION(ippPort, 631)

#undef RV_CUPS_FUNCTION

}  // namespace spool::cups::api
