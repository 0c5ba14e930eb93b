/*
 * Shares libcurl set-up between the notifier's channels and turns a transfer's end into a
 * SendResult. newHandle calls initCurl, then builds an easy handle whose write callback and error
 * buffer both point into the CurlHandle itself, so that object must outlive curl_easy_perform.
 * postHttp uses such a handle for one POST: transferFault classes libcurl's own failures, and the
 * HTTP status then decides Sent, Retry or Failed.
 */
#include "notify/curl_transfer.h"

#include <mutex>

#include "notify/message_text.h"

namespace corvanta::notify {

namespace {

// libcurl's write callback. It keeps the answer only up to kReceivedBound but reports the whole
// length taken, because returning less would make libcurl abort the transfer with a write error.
// For example, with 4000 bytes kept and 500 arriving, 96 are appended and 500 returned.
std::size_t keepAnswer(char* data, std::size_t size, std::size_t count, void* user) {
    auto* handle = static_cast<CurlHandle*>(user);
    const std::size_t length = size * count;
    if (handle->received.size() < kReceivedBound)
        handle->received.append(data, std::min(length, kReceivedBound - handle->received.size()));
    return length;  // the rest is read and dropped, so a long answer is no fault
}

// Takes the text up to the first CR or LF, or all of it when there is neither, then passes it
// through cleanText with a limit of 200.
std::string firstLine(const std::string& text) {
    return cleanText(text.substr(0, text.find_first_of("\r\n")), 200);
}

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
};

}  // namespace

void initCurl() {
    static std::once_flag once;
    // call_once ensures threads reaching this together run the global init only once. Its return
    // code is not looked at.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<CurlHandle> newHandle(const std::string& url, const char* protocols, const TlsSettings& tls,
                                      std::chrono::seconds timeout) {
    initCurl();
    auto handle = std::make_unique<CurlHandle>();
    // When curl_easy_init fails, the handle is still returned with an empty curl pointer, so every
    // caller must check it before use.
    handle->curl.reset(curl_easy_init());
    CURL* curl = handle->curl.get();
    if (!curl) return handle;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The buffer lives in the CurlHandle, so it is valid for as long as libcurl may write to it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle->error);
    // A zero or negative time-out is raised to 1 s, because 0 would tell libcurl to have no limit
    // at all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max<std::int64_t>(1, timeout.count())));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (!tls.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, tls.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    // The callback receives the heap CurlHandle; its address does not change when the unique_ptr
    // is moved to the caller.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, handle.get());
    return handle;
}

SendResult transferFault(CURLcode code, const CurlHandle& handle) {
    // libcurl's error buffer is more specific than the code's generic text, which is used only
    // when the buffer is empty.
    const std::string reason = handle.error[0] ? cleanText(handle.error, 300) : curl_easy_strerror(code);
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {SendOutcome::Failed, reason};
    default:
        return {SendOutcome::Retry, reason};
    }
}

SendResult postHttp(const HttpPost& post) {
    auto handle = newHandle(post.url, "http,https", post.tls, post.timeout);
    CURL* curl = handle->curl.get();
    if (!curl) return {SendOutcome::Retry, "libcurl could not make a handle"};
    CurlList headers;
    for (const std::string& header : post.headers) headers.list = curl_slist_append(headers.list, header.c_str());
    // No "Expect: 100-continue": a receiver that does not answer it would cost a second per message.
    headers.list = curl_slist_append(headers.list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so post.body must stay alive until curl_easy_perform
    // returns. The explicit size sends bodies containing NUL bytes whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) return transferFault(code, *handle);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    std::string detail = "HTTP " + std::to_string(status);
    // Redirects are never followed, so any 3xx stops here as Failed. The target is read only to
    // name it in the detail.
    if (status >= 300 && status < 400) {
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        return {SendOutcome::Failed,
                detail + ": redirected to " + (location ? cleanText(location, 300) : std::string("an unnamed place")) +
                    "; redirects are not followed, give the final URL"};
    }
    const std::string answer = firstLine(handle->received);
    if (!answer.empty()) detail += ": " + answer;
    if (status >= 200 && status < 300) return {SendOutcome::Sent, detail};
    // For example, 204 gives Sent, 408, 429 or 503 give Retry, and 404 gives Failed. A status
    // below 200, such as 0 when none was read, also gives Retry.
    if (status < 200 || status == 408 || status == 429 || status >= 500) return {SendOutcome::Retry, detail};
    return {SendOutcome::Failed, detail};
}

}  // namespace corvanta::notify
