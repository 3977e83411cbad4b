// A private Xvfb server on a free display, which it reports through -displayfd; stopped
// when the object goes. display() is empty when the server did not start. The screen is
// 1280 x 1024 at the given depth.
#pragma once

#include <sys/types.h>

#include <string>

namespace test {

inline constexpr const char* XVFB = "/usr/bin/Xvfb";

class XServer {
public:
    explicit XServer(int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace test
