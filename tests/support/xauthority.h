// SPDX-License-Identifier: MIT
// Authority files for the tests' private X servers, written one way: by xauth,
// as scripts/with-xvfb writes them too.
#pragma once

#include <string>

namespace kit {

// 32 random hexadecimal digits: an MIT-MAGIC-COOKIE-1.
std::string NewCookie();

// Adds the cookie for `display` to the authority file at `path` (made if
// missing). False if xauth failed.
bool AddCookie(const std::string& path, const std::string& display, const std::string& cookie);

}  // namespace kit
