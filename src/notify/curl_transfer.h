#pragma once
// What the libcurl channels share: one global set-up, the easy handle's
// common options, and how a transfer's end becomes Sent, Retry or Failed.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "notify/channel.h"

namespace corvanta::notify {

// curl_global_init once per process, before the first handle.
void initCurl();

struct CurlHandle {
    struct Free {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    std::unique_ptr<CURL, Free> curl;
    char error[CURL_ERROR_SIZE] = {};
    std::string received;  // the far end's answer, its first kReceivedBound bytes
};
inline constexpr std::size_t kReceivedBound = 4096;

// A handle with the options every channel wants: the time-out for the whole
// transfer, no signals (the notifier's threads), the CA file, only the
// protocols named, no redirects, the answer kept within kReceivedBound.
std::unique_ptr<CurlHandle> newHandle(const std::string& url, const char* protocols, const TlsSettings& tls,
                                      std::chrono::seconds timeout);

// A transfer that did not complete: the URL or its scheme is wrong ->
// Failed; everything else (refused, unreachable, time-out, TLS, a server's
// refusal mid-dialogue) -> Retry. The detail names libcurl's reason.
SendResult transferFault(CURLcode code, const CurlHandle& handle);

struct HttpPost {
    std::string url;
    std::vector<std::string> headers;  // "Name: value", built from clean text only
    std::string body;
    TlsSettings tls;
    std::chrono::seconds timeout{15};
};

// POSTs the body: 2xx Sent; a redirect Failed (never followed: the body
// would go where nobody configured it); 408, 429 and 5xx Retry; other 4xx
// Failed. The detail: "HTTP 503: <the answer's first line>".
SendResult postHttp(const HttpPost& post);

}  // namespace corvanta::notify
