#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bx::test {

// A certificate authority and a server certificate it signed for 127.0.0.1 and localhost, made
// with the openssl command line in a folder of the caller's.
struct TestCertificates {
    std::filesystem::path caCertificate;
    std::filesystem::path serverCertificate;
    std::filesystem::path serverKey;
};

// Nothing when openssl is missing or fails; `error` then says why.
std::optional<TestCertificates> makeTestCertificates(const std::filesystem::path& directory,
                                                     std::string& error);

// A second, unrelated authority: a client that trusts only it must refuse the server.
std::optional<std::filesystem::path> makeOtherCertificateAuthority(
    const std::filesystem::path& directory, std::string& error);

}  // namespace bx::test
