#pragma once

namespace bx::net {

// Sets up OpenSSL and libcurl for the process while it lives and releases libcurl when it goes.
// Made once before the first request, by the windowed program and the unattended run alike;
// no transfer may be under way when it goes.
class NetworkLibraries {
  public:
    NetworkLibraries();
    ~NetworkLibraries();
    NetworkLibraries(const NetworkLibraries&) = delete;
    NetworkLibraries& operator=(const NetworkLibraries&) = delete;
};

}  // namespace bx::net
