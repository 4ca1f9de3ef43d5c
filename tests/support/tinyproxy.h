#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace bx::test {

// A real HTTP proxy for tests: tinyproxy on a free loopback port with Basic authentication,
// its configuration, pid file and log in a temporary folder. Stopped when it goes away.
class Tinyproxy {
  public:
    Tinyproxy() = default;
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    static bool available();

    // False (with the reason in error()) when it did not come up.
    bool start(const std::string& user, const std::string& password);
    void stop();

    int port() const { return port_; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& error() const { return error_; }
    std::string log() const;

  private:
    std::filesystem::path directory_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace bx::test
