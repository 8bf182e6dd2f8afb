// SPDX-License-Identifier: MIT
// Plugs a recorded evdev device into a umockdev test bed: its sysfs and udev
// description (NAME.umockdev) and its ioctl replies (NAME.ioctl), from `dir`.
#pragma once

#include <gtest/gtest.h>
#include <umockdev.h>

#include <string>

inline ::testing::AssertionResult PlugRecorded(UMockdevTestbed* bed, const std::string& dir, const char* name,
                                               const char* node) {
    const std::string base = dir + "/" + name;
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_file(bed, (base + ".umockdev").c_str(), &error) ||
        !umockdev_testbed_load_ioctl(bed, node, (base + ".ioctl").c_str(), &error)) {
        auto failure = ::testing::AssertionFailure() << (error != nullptr ? error->message : "?");
        if (error != nullptr) g_error_free(error);
        return failure;
    }
    return ::testing::AssertionSuccess();
}
