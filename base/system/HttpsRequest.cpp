#include "base/system/HttpsRequest.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace Velmix {

namespace {

constexpr std::size_t MAX_REPLY_BYTES = 1023;

struct Reply {
    std::string bytes;
};

std::size_t collectReply(char* data, std::size_t size, std::size_t count, void* user) {
    Reply& reply = *static_cast<Reply*>(user);
    const std::size_t n = size * count;
    const std::size_t room = MAX_REPLY_BYTES - reply.bytes.size();
    reply.bytes.append(data, std::min(n, room));
    // Returning less than n ends the transfer: the rest of a long reply is not wanted.
    return reply.bytes.size() < MAX_REPLY_BYTES ? n : std::min(n, room);
}

// libcurl is opened at the first request, not linked: linked, it and the two dozen libraries it
// needs (TLS, Kerberos, LDAP, SSH...) were loaded and bound at every start of every program, which
// took about 10 ms of each render's start-up.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

/// libcurl's functions, its global state set up; null when the library cannot be opened.
const Curl* curlLibrary() {
    static const Curl* const loaded = [] () -> const Curl* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static Curl curl;
        const auto find = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        if (!find(curl.globalInit, "curl_global_init") || !find(curl.easyInit, "curl_easy_init") ||
            !find(curl.easySetopt, "curl_easy_setopt") || !find(curl.easyPerform, "curl_easy_perform") ||
            !find(curl.easyCleanup, "curl_easy_cleanup") || !find(curl.slistAppend, "curl_slist_append") ||
            !find(curl.slistFreeAll, "curl_slist_free_all") || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return nullptr;
        }
        return &curl;
    }();
    return loaded;
}

} // namespace

namespace Detail {

std::string formEncode(const String& text) {
    static const char* const HEX = "0123456789abcdef";
    const std::string bytes = text.toUtf8();
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(char(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string formBody(const FormFields& fields) {
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += formEncode(field.first);
        body.push_back('=');
        body += formEncode(field.second);
    }
    return body;
}

} // namespace Detail

String httpsPostRequest(const String& host, const String& path, const FormFields& fields, const HttpsOptions& options) {
    const Curl* api = curlLibrary();
    if (api == nullptr) {
        return String();
    }
    CURL* curl = api->easyInit();
    if (!curl) {
        return String();
    }
    const std::string url = "https://" + host.toUtf8() + path.toUtf8();
    const std::string body = Detail::formBody(fields);
    const std::string certificates = options.certificateFile.toUtf8();
    curl_slist* headers = api->slistAppend(nullptr, "Content-Type: application/x-www-form-urlencoded");
    Reply reply;

    api->easySetopt(curl, CURLOPT_URL, url.c_str());
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    api->easySetopt(curl, CURLOPT_USERAGENT, "VelmixRenderer");
    api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    api->easySetopt(curl, CURLOPT_POST, 1L);
    api->easySetopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    api->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!certificates.empty()) {
        api->easySetopt(curl, CURLOPT_CAINFO, certificates.c_str());
        api->easySetopt(curl, CURLOPT_CAPATH, nullptr);
    }
    api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
    api->easySetopt(curl, CURLOPT_TIMEOUT, long(options.totalTimeoutSeconds));
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, collectReply);
    api->easySetopt(curl, CURLOPT_WRITEDATA, &reply);

    const CURLcode result = api->easyPerform(curl);
    api->slistFreeAll(headers);
    api->easyCleanup(curl);

    const bool cut = result == CURLE_WRITE_ERROR && reply.bytes.size() == MAX_REPLY_BYTES;
    if (result != CURLE_OK && !cut) {
        return String();
    }
    String text;
    for (const char c : reply.bytes) {
        text += char16_t(static_cast<unsigned char>(c));
    }
    return text;
}

} // namespace Velmix
