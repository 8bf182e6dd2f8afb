// SPDX-License-Identifier: MIT
// Simulated devices need umockdev's preload library in the process from its
// start: a program that wants them starts itself again under umockdev-wrapper.
#pragma once

#include <string>

namespace kit {

// True once the preload library is in (umockdev-wrapper put it in LD_PRELOAD).
// umockdev_in_mock_environment() only turns true once a test bed exists.
bool UnderUmockdev();

// Replaces this process with itself, same arguments, under umockdev-wrapper.
// Returns only if that cannot be done, with the reason.
std::string RestartUnderUmockdev(int argc, char** argv);

}  // namespace kit
