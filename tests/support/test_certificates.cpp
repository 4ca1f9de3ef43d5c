/*
 * Makes short-lived RSA certificates for TLS tests by running the openssl command once per step.
 * An authority signs itself; the server's key and signing request come next, and the authority's
 * key then signs that request. The commands append to openssl.log in the caller's folder, and the
 * first failure ends the sequence with that log in `error`. An authority's files carry its name,
 * so two authorities can share a folder.
 */
#include "support/test_certificates.h"

#include <system_error>

#include "support/processes.h"
#include "support/test_environment.h"

namespace bx::test {

namespace {

// The openssl command of the OpenSSL the build found (tests/CMakeLists.txt).
const std::string openssl = BEXOMER_OPENSSL_EXECUTABLE;

// Needs at least two arguments, since the second names the subcommand in the message, as in
// "openssl req failed". A program that could not be run gives no status, which also compares
// unequal to 0.
bool run(const std::vector<std::string>& arguments, const std::filesystem::path& log,
         std::string& error) {
    auto status = runProgram(arguments, log);
    if (status == 0) return true;
    error = "openssl " + arguments.at(1) + " failed: " + readFile(log);
    return false;
}

bool makeAuthority(const std::filesystem::path& directory, const std::string& name,
                   std::string& error) {
    const auto log = directory / "openssl.log";
    return run(
        {openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2", "-subj",
         "/CN=" + name, "-keyout", (directory / (name + ".key")).string(), "-out",
         (directory / (name + ".pem")).string(), "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        log, error);
}

}  // namespace

std::optional<TestCertificates> makeTestCertificates(const std::filesystem::path& directory,
                                                     std::string& error) {
    // Taking an error code keeps the check from throwing, so a path that cannot be examined counts
    // as missing too.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(openssl, missing)) {
        error = "no openssl command in " BEXOMER_OPENSSL_ROOT
                "/bin, beside the OpenSSL the build "
                "found";
        return std::nullopt;
    }
    std::filesystem::create_directories(directory);
    const auto log = directory / "openssl.log";
    if (!makeAuthority(directory, "test-ca", error)) return std::nullopt;

    TestCertificates result;
    result.caCertificate = directory / "test-ca.pem";
    result.serverKey = directory / "server.key";
    result.serverCertificate = directory / "server.pem";
    const auto request = directory / "server.csr";
    const auto extensions = directory / "server.ext";
    // openssl x509 -req does not carry over extensions from the request by default, so the signing
    // step gets them in a file. Clients connecting by number match the IP entry, those using the
    // name the DNS one.
    writeFile(extensions,
              "basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // The order matters: signing reads the request the first command writes, and || skips it when
    // that command failed.
    if (!run({openssl, "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
              "-keyout", result.serverKey.string(), "-out", request.string()},
             log, error) ||
        !run(
            {openssl, "x509", "-req", "-in", request.string(), "-CA", result.caCertificate.string(),
             "-CAkey", (directory / "test-ca.key").string(), "-CAcreateserial", "-days", "2",
             "-sha256", "-extfile", extensions.string(), "-out", result.serverCertificate.string()},
            log, error)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::filesystem::path> makeOtherCertificateAuthority(
    const std::filesystem::path& directory, std::string& error) {
    std::filesystem::create_directories(directory);
    if (!makeAuthority(directory, "other-ca", error)) return std::nullopt;
    return directory / "other-ca.pem";
}

}  // namespace bx::test
