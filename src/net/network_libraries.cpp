#include "net/network_libraries.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace bx::net {

NetworkLibraries::NetworkLibraries() {
    // Results are not examined: a failed set-up shows later as failed requests. On OpenSSL 3
    // the first two are compatibility macros for OPENSSL_init_ssl.
    SSL_load_error_strings();
    SSL_library_init();
    curl_global_init(0);
}

NetworkLibraries::~NetworkLibraries() {
    curl_global_cleanup();
}

}  // namespace bx::net
