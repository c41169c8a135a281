// SPDX-License-Identifier: MIT
// Waits for an internet request of vane fetch/put with a progress bar, and
// reports its end as the other commands do.
#pragma once

#include <string>

#include "shared/internet/inet_base.h"

namespace vane::tool {

// Waits until the internet objects' workers have ended (at most a few
// seconds), so that none is still running while the process exits.
void WaitForWorkers();

// Holds one reference to an internet object and releases it.
template <typename T>
struct InetHold {
  T* p = nullptr;
  ~InetHold() {
    if (p) p->Release();
    WaitForWorkers();
  }
};

// Waits for the request to end, drawing progress unless `quiet`. Returns the
// request's result; `detail` gets its detail and `why` the object's last log
// line when it failed.
HRESULT WaitForTransfer(CZoInetBase* object, const std::string& label, bool quiet, DWORD* detail, std::string* why);

// Splits "ftp://user:password@host:port/path" into its parts; false when the
// URL is not an FTP URL.
bool SplitFtpUrl(const std::string& url, std::string* host, std::string* user, std::string* password,
                 std::string* path);

}  // namespace vane::tool
